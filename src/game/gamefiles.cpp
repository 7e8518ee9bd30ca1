// The configuration line the game reads and the daily-play log.
#include "game/gamefiles.h"

#include <optional>

#include "dropfile/textrules.h"
#include "platform/DoorFault.h"
#include "platform/Files.h"
#include "platform/Platform.h"
#include "platform/SafeText.h"
#include "zudezu/DoorState.h"

namespace {
constexpr int16_t PLACE_CONFIG = 1301;
constexpr int16_t PLACE_QUESTIONS_LINE = 1302;
constexpr int16_t PLACE_READ_PLAYS = 1303;
constexpr int16_t PLACE_RECORD_PLAY = 1304;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
}  // namespace

int16_t ReadQuestionsPerDay() {
    // The node's own configuration where the door was started with one.
    const std::string path = Door.ConfigPath.empty() ? GAME_CONFIG : Door.ConfigPath;
    std::vector<std::string> lines = files::ReadLines(path, PLACE_CONFIG, 5);
    if (lines.size() < 5)
        RaiseFault(err::InputPastEnd, PLACE_CONFIG, path + " has fewer than 5 lines");
    int16_t count = dropfile::Number16(lines[4], PLACE_QUESTIONS_LINE);
    // 0 or less would never end the quiz.
    return count > 0 ? count : DEFAULT_QUESTIONS_PER_DAY;
}

std::vector<std::string> ReadQuotedItems(const std::string& Bytes) {
    std::vector<std::string> items;
    size_t i = 0, n = Bytes.size();
    for (;;) {
        // Blanks and line ends before an item are no items.
        while (i < n && (Bytes[i] == ' ' || Bytes[i] == '\t' || IsLineEnd(Bytes[i]))) ++i;
        if (i >= n) break;
        if (Bytes[i] == '"') {
            size_t close = Bytes.find('"', i + 1);
            if (close == std::string::npos) close = n;
            items.push_back(Bytes.substr(i + 1, close - i - 1));
            i = close + 1;
            // The rest up to the separator belongs to no item.
            while (i < n && Bytes[i] != ',' && !IsLineEnd(Bytes[i])) ++i;
        } else {
            size_t end = i;
            while (end < n && Bytes[end] != ',' && !IsLineEnd(Bytes[end])) ++end;
            items.push_back(dropfile::Trim(Bytes.substr(i, end - i)));
            i = end;
        }
        if (i < n && Bytes[i] == ',') ++i;
    }
    return items;
}

std::string PlayLogName(const std::string& Name) {
    // Cut well inside the longest line the log's reader takes, so the name
    // written is the name found again.
    constexpr size_t Longest = 1000;
    std::string name = safetext::Name(Name, Longest);
    for (char& c : name)
        if (c == '"') c = '\'';
    return name;
}

bool HasPlayedToday(const std::string& Name) {
    const std::string name = PlayLogName(Name);
    // A line at a time: the log grows all day on a busy board.
    files::LineReader log(PLAY_LOG, PLACE_READ_PLAYS);
    const std::string today = Sys().clock->DateText();
    std::optional<std::string> date;  // the first item of a pair, waiting for its name
    for (std::string line; log.Next(line);) {
        for (std::string& item : ReadQuotedItems(line)) {
            if (!date) {
                date = std::move(item);
                continue;
            }
            if (*date == today && item == name) return true;
            date.reset();
        }
    }
    return false;
}

void RecordPlay(const std::string& Name) {
    // One write, so entries of nodes ending at the same moment never mix.
    std::string entry =
        "\"" + Sys().clock->DateText() + "\"\r\n\"" + PlayLogName(Name) + "\"\r\n";
    files::AppendOnce(PLAY_LOG, entry, PLACE_RECORD_PLAY);
}
