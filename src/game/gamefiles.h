// The game's two small text files: the configuration "brimval.cfg" (line 5,
// questions per day) and the daily-play log "player.dat".
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* GAME_CONFIG = "brimval.cfg";
inline constexpr const char* PLAY_LOG = "player.dat";
// The installer's default, used when line 5 gives no usable count.
constexpr int16_t DEFAULT_QUESTIONS_PER_DAY = 20;

// Line 5 of the configuration file the door was started with ("brimval.cfg"
// when none was named), or of "brimval.cfg" when that file has only four
// lines; by the number rule (a value outside 16 bits is error 6). A count of
// 0 or less gives DEFAULT_QUESTIONS_PER_DAY. No fifth line in either is
// error 62.
int16_t ReadQuestionsPerDay();

// The name as player.dat holds it: no control character, and no double
// quote that would end its item early ('"' becomes "'"), at most 1000
// characters. Both the check and the entry use it.
std::string PlayLogName(const std::string& Name);

// Is there an entry of today's date for exactly this name?
bool HasPlayedToday(const std::string& Name);

// Appends today's entry for the name (a locked, all-or-nothing append).
void RecordPlay(const std::string& Name);

// One entry of the daily-play log: its date line and its name line.
struct PlayEntry {
    std::string Date;
    std::string Name;
};

// Pairs the log's lines into entries, one line at a time. An entry that was
// cut short is skipped, never paired with the next entry's lines: a line
// whose quote never closes drops the entry it is in, and a date line where a
// name line should be starts a new entry.
class PlayEntryReader {
public:
    // The entry this line completes, if any.
    std::optional<PlayEntry> Line(const std::string& Text);

private:
    std::optional<std::string> date_;
};

// MM-DD-YYYY, as the clock gives the date.
bool IsPlayDate(const std::string& Item);

// The items of a line of the daily-play log read as quoted items: a quoted item runs to the next
// double quote (quotes removed), any other to the next comma or line end
// (blanks around it removed).
std::vector<std::string> ReadQuotedItems(const std::string& Bytes);
