// The door's command-line switches. Each is a word of its own (a token
// between blanks, any letter case), never a piece of a path: on Linux a
// configuration path such as /usr/local/bbs/brimval.cfg or /srv/fdoors/...
// must not start a local session or FOSSIL mode. Start-up, the program's
// wiring and ExitDoor all ask here, so they can never disagree.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace commandline {

// The blank-separated words of the line, as given.
std::vector<std::string> Words(const std::string& line);

// True when `word` (compared without regard to case) is one of the line's words.
bool HasWord(const std::string& line, const std::string& word);

// "LOCAL": the sysop plays at the terminal the door was started from.
bool IsLocal(const std::string& line);
// "/FD": the caller's line is the door's standard input and output.
bool IsFossil(const std::string& line);
// "/LITERAL": the caller's line carries the display's codes as it writes
// them, not the fewest bytes for the same screen.
bool IsLiteral(const std::string& line);

// The interrupt-line switch: the first word that is "/" or "*" followed by
// a digit ("/5", "*10") or by "%IRQ%" (the environment's IRQ gives the value).
// `digits` are the two characters after the mark. Not given when no word
// has that form.
struct IrqSwitch {
    bool given = false;
    bool usesEnvironment = false;
    std::string digits;  // the two characters after the mark
};
IrqSwitch FindIrq(const std::string& line);

// The program's arguments as the host gave them. The options a host fills
// from its own placeholders are taken from the argument vector one by one,
// so a path holding blanks stays one path; everything else is joined by
// blanks into the command line the switches are read from.
struct Arguments {
    std::string line;           // the other arguments, joined by blanks
    bool dropFileGiven = false;  // --dropfile PATH
    std::string dropFile;
    bool nodeGiven = false;      // --node N
    std::string node;
    // An option given without its value.
    std::string missingValue;
    // --check: the door directory is checked for these arguments instead
    // of a session being run (brimval --check).
    bool check = false;
    // Every argument after the program's name, as given.
    std::vector<std::string> given;
};
Arguments FromArgv(int argc, const char* const* argv);
// A command line without options (as tests and older callers pass it).
Arguments FromLine(const std::string& line);

}  // namespace commandline
