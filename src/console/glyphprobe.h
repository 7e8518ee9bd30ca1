// Whether the sysop's terminal shows UTF-8, asked of the terminal itself as
// the caller's is: a BBS's service environment names no locale, so the
// environment cannot tell. The PC's blocks and arrows are written in UTF-8
// at the start of the cursor's row and the terminal is asked where its
// cursor went; then the cells are blanked again.
#pragma once
#include <string>
#include <string_view>

enum class GlyphAnswer {
    Utf8,   // each character took one column
    Other,  // the bytes took some other room: an 8-bit or a wide terminal
    None,   // no position report in time
};

// How the sysop's terminal draws the PC's characters.
enum class GlyphChoice {
    Locale,     // the environment's locale is UTF-8: as it says
    TakeUtf8,   // the terminal answered as UTF-8: C.UTF-8 for the character type
    StandIns,   // ASCII and line-drawing stand-ins, and the sysop is told
};

// What is written: U+2588 (three bytes) and U+00E9 (two bytes whose second
// an 8-bit terminal shows, where U+2588's are C1 controls to it), then the
// cursor-position request.
inline constexpr std::string_view GlyphQuestion = "\r\xE2\x96\x88\xC3\xA9\x1b[6n";

// The terminal's reply as read: keys typed before the report are passed
// over. `column` gets the reported column, 0 without a report.
GlyphAnswer JudgeGlyphReply(std::string_view reply, int* column = nullptr);

GlyphChoice ChooseGlyphs(bool localeUtf8, GlyphAnswer answer);

// What blanks the probe's cells and puts the cursor back at the start of
// the row, for the column reported (0: none).
std::string GlyphCleanUp(int column);

// Asks the terminal on these descriptors (echo and line editing off for
// the time, the modes put back after), waiting at most `waitMs` for the
// report.
GlyphAnswer AskTerminalForUtf8(int fdIn, int fdOut, int waitMs);

// What the sysop is told when the characters are shown as stand-ins, to
// follow the terminal's name ("the door's terminal ...").
std::string GlyphNotice(GlyphAnswer answer);
// The terminal answered as UTF-8 but the system has no C.UTF-8 locale.
std::string NoUtf8LocaleNotice();
