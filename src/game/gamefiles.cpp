// The configuration line the game reads and the daily-play log.
#include "game/gamefiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "dropfile/textrules.h"
#include "os/doorfault.h"
#include "files/files.h"
#include "machine/platform.h"
#include "os/safetext.h"
#include "zudezu/doorstate.h"

namespace {
constexpr int16_t PLACE_CONFIG = 1301;
constexpr int16_t PLACE_QUESTIONS_LINE = 1302;
constexpr int16_t PLACE_READ_PLAYS = 1303;
constexpr int16_t PLACE_RECORD_PLAY = 1304;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// One file under two names: the command line the configuration is named on
// is upper-cased, and the file is found without regard to case.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(files::Resolve(a).c_str(), &sa) == 0 &&
           ::stat(files::Resolve(b).c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}
}  // namespace

int16_t ReadQuestionsPerDay() {
    // The node's own configuration where the door was started with one. A
    // node file of four lines is all start-up needs (and all a DOS-era
    // multi-node setup has): the count then comes from the shared file.
    const std::string started = Door.ConfigPath.empty() ? GAME_CONFIG : Door.ConfigPath;
    // As start-up read it a moment ago, where it did.
    std::vector<std::string> lines =
        started == Door.ConfigPath && !Door.ConfigLines.empty()
            ? std::vector<std::string>(Door.ConfigLines.begin(),
                                       Door.ConfigLines.begin() +
                                           static_cast<long>(std::min<size_t>(5, Door.ConfigLines.size())))
            : files::ReadLines(started, PLACE_CONFIG, 5);
    if (lines.size() < 5) {
        if (SameFile(started, GAME_CONFIG))
            RaiseFault(err::InputPastEnd, PLACE_CONFIG, started + " has fewer than 5 lines");
        std::optional<std::string> shared = files::ReadIfExists(GAME_CONFIG, PLACE_CONFIG);
        if (!shared)
            RaiseFault(err::InputPastEnd, PLACE_CONFIG,
                       started + " has fewer than 5 lines and there is no " + GAME_CONFIG);
        lines = files::SplitLines(*shared, 5);
        if (lines.size() < 5)
            RaiseFault(err::InputPastEnd, PLACE_CONFIG,
                       started + " and " + GAME_CONFIG + " have fewer than 5 lines");
    }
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
    // A name that reads as a date would be taken for the next entry's date
    // line, and its own entry lost.
    if (IsPlayDate(name)) name += ' ';
    return name;
}

std::optional<PlayEntry> PlayEntryReader::Line(const std::string& Text) {
    // A quote that opens and never closes: the line was cut short.
    size_t first = Text.find_first_not_of(" \t");
    bool torn = first != std::string::npos && Text[first] == '"' &&
                Text.find('"', first + 1) == std::string::npos;
    if (first == std::string::npos) return std::nullopt;  // a blank line holds no item
    if (torn) {
        date_.reset();
        return std::nullopt;
    }
    std::vector<std::string> items = ReadQuotedItems(Text);
    const std::string item = items.empty() ? std::string() : items.front();
    // An entry cut off after its date line is followed by the next entry's
    // date line, which then starts an entry of its own.
    if (!date_ || IsPlayDate(item)) {
        date_ = item;
        return std::nullopt;
    }
    PlayEntry entry{*date_, item};
    date_.reset();
    return entry;
}

bool IsPlayDate(const std::string& Item) {
    if (Item.size() != 10) return false;
    for (size_t i = 0; i < Item.size(); ++i) {
        bool dash = i == 2 || i == 5;
        if (dash ? Item[i] != '-' : (Item[i] < '0' || Item[i] > '9')) return false;
    }
    return true;
}

bool HasPlayedToday(const std::string& Name) {
    const std::string name = PlayLogName(Name);
    // A line at a time: the log grows all day on a busy board.
    files::LineReader log(PLAY_LOG, PLACE_READ_PLAYS);
    const std::string today = Sys().clock->DateText();
    PlayEntryReader reader;
    for (std::string line; log.Next(line);)
        if (std::optional<PlayEntry> e = reader.Line(line); e && e->Date == today && e->Name == name)
            return true;
    return false;
}

void RecordPlay(const std::string& Name) {
    // One locked append, so entries of nodes ending at the same moment never
    // mix and a failed one leaves nothing behind.
    std::string entry =
        "\"" + Sys().clock->DateText() + "\"\r\n\"" + PlayLogName(Name) + "\"\r\n";
    files::AppendOnce(PLAY_LOG, entry, PLACE_RECORD_PLAY);
}
