// The top-ten list and its bulletins.
#include "game/bltsubs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "display/display.h"
#include "display/namecas2.h"
#include "dropfile/CallerRecord.h"
#include "dropfile/textrules.h"
#include "platform/DoorFault.h"
#include "platform/Files.h"
#include "platform/Platform.h"
#include "platform/SafeText.h"
#include "zudezu/DoorState.h"
#include "zudezu/zudezu.h"

std::string TopTenBulletinName;

namespace {

constexpr int16_t PLACE_LOAD = 1401;
constexpr int16_t PLACE_CREATE = 1402;
constexpr int16_t PLACE_LOCK = 1403;
constexpr int16_t PLACE_WRITE = 1404;
constexpr int16_t PLACE_PROMPT = 1405;
constexpr int16_t PLACE_SCORE = 1406;

// A data file shorter than this is damaged.
constexpr size_t DATA_FILE_MINIMUM = 10;
constexpr int BULLETIN_LINES = 14;
constexpr int RULE_WIDTH = 79;

const std::string ESC = "\x1b";

std::string FreshDataFile() {
    std::string bytes = Door.ProgramShortName + ".BLT\r\n";
    for (int k = 0; k < TOP_TEN; ++k) bytes += "0,NO NAME\r\n";
    return bytes;
}

// Puts a fresh data file in place unless there is one: written beside it and
// linked in, so it appears whole and never over one another node just made.
void CreateDataFileIfMissing(const std::string& dosPath) {
    if (files::Exists(dosPath)) return;
    const std::string path = files::Resolve(dosPath);
    const std::string temp = path + "." + std::to_string(::getpid()) + ".new";
    files::WriteAtomic(temp, FreshDataFile(), PLACE_CREATE);
    int linked = ::link(temp.c_str(), path.c_str());
    int e = errno;
    ::unlink(temp.c_str());
    if (linked != 0 && e != EEXIST) RaiseErrno(e, PLACE_CREATE, "create " + dosPath);
}

// The exclusive lock on the data file for one read-modify-write. The file is
// replaced by rename when rewritten, so a lock won on a file that has been
// replaced meanwhile is given up and taken again on the current one.
class DataFileLock {
public:
    explicit DataFileLock(const std::string& dosPath) {
        for (int attempt = 0; attempt < 1000; ++attempt) {
            CreateDataFileIfMissing(dosPath);
            const std::string path = files::Resolve(dosPath);
            int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                if (errno == ENOENT) continue;
                RaiseErrno(errno, PLACE_LOCK, "open " + dosPath);
            }
            while (::flock(fd, LOCK_EX) != 0) {
                if (errno != EINTR) {
                    int e = errno;
                    ::close(fd);
                    RaiseErrno(e, PLACE_LOCK, "lock " + dosPath);
                }
            }
            struct stat held, current;
            bool same = ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &current) == 0 &&
                        held.st_dev == current.st_dev && held.st_ino == current.st_ino;
            if (same && static_cast<size_t>(held.st_size) < DATA_FILE_MINIMUM) {
                // Damaged: start the list afresh, then lock the new file.
                files::WriteAtomic(path, FreshDataFile(), PLACE_CREATE);
                same = false;
            }
            if (same) {
                fd_ = fd;
                return;
            }
            ::close(fd);
        }
        RaiseFault(err::PermissionDenied, PLACE_LOCK, "could not lock " + dosPath);
    }
    ~DataFileLock() { ::close(fd_); }
    DataFileLock(const DataFileLock&) = delete;
    DataFileLock& operator=(const DataFileLock&) = delete;

private:
    int fd_ = -1;
};

// Decimal with one leading blank in place of a plus sign.
std::string SignedText(int64_t value) {
    return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

std::string RightAligned(const std::string& text, size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

size_t CentreBlanks(const std::string& text) {
    return text.size() < 80 ? (80 - text.size()) / 2 : 0;
}

std::string TitleText() { return Door.ProgramTitle + " Top Ten Scores"; }

std::string DateLine(const std::string& Date, const std::string& Time) {
    return "Last updated on " + Date + " at " + Time;
}

// " 1. Name" .. " 10. Name", the name cut to what the line has room for.
std::string Label(const TopTenList& List, int k) {
    return SignedText(k + 1) + ". " + List.TopNames[k].substr(0, BULLETIN_NAME_WIDTH);
}

std::string ScoreField(const TopTenList& List, int k) {
    return RightAligned(std::to_string(List.TopScores[k]), 10);
}

// A name as the top ten holds it: no control character, and no comma or
// line end that could end its item or its line.
std::string TopTenName(const std::string& name) {
    std::string clean = safetext::Printable(name);
    for (char& c : clean)
        if (c == ',') c = ' ';
    return clean;
}

bool SameName(const std::string& a, const std::string& b) {
    return dropfile::Upper(TopTenName(a)) == dropfile::Upper(TopTenName(b));
}

std::string CallerName() {
    std::string name = TopTenName(Caller.UserName);
    NameCase(name);
    return name;
}

// A bulletin line shown to the caller: the door's own layout, but a name in
// it may come from an older list.
void Show(const std::string& text, int fore) {
    std::string t = safetext::Printable(text);
    DisplayText(t, fore, 0, 0, 0, 0, 0, 1, 0, 0, 0);
}

}  // namespace

std::string TopTenDataFileName() { return dropfile::Trim(Door.ProgramShortName) + ".BUL"; }

std::string ColourBulletinName(const std::string& PlainName) {
    size_t separator = PlainName.find_last_of("\\/");
    std::string directory =
        separator == std::string::npos ? std::string() : PlainName.substr(0, separator + 1);
    std::string file = separator == std::string::npos ? PlainName : PlainName.substr(separator + 1);
    size_t dot = file.find('.');
    std::string coloured;
    if (dot == std::string::npos)
        coloured = (file.size() < 8 ? file : file.substr(0, 7)) + "G";
    else if (dot + 1 == 9)
        coloured = file.substr(0, 7) + "G" + file.substr(dot);
    else
        coloured = file.substr(0, dot) + "G" + file.substr(dot);
    return directory + coloured;
}

std::vector<std::string> PlainBulletinLines(const TopTenList& List, const std::string& Date,
                                            const std::string& Time) {
    std::string title = TitleText(), date = DateLine(Date, Time);
    std::vector<std::string> lines;
    lines.push_back(std::string(CentreBlanks(title), ' ') + title);
    lines.push_back(std::string(CentreBlanks(date), ' ') + date);
    lines.push_back(std::string(RULE_WIDTH, '='));
    for (int k = 0; k < TOP_TEN; ++k) {
        // Labels start at column 11 (entry 10 at 10); scores at column 57.
        std::string line = std::string(k < 9 ? 10 : 9, ' ') + Label(List, k);
        if (line.size() < 56) line.resize(56, ' ');
        lines.push_back(line + ScoreField(List, k));
    }
    lines.push_back(std::string(RULE_WIDTH, '='));
    return lines;
}

std::vector<std::string> ColourBulletinLines(const TopTenList& List, const std::string& Date,
                                             const std::string& Time) {
    std::string title = TitleText(), date = DateLine(Date, Time);
    std::string rule = ESC + "[1;33;40m" + std::string(RULE_WIDTH, '\xCD');
    std::vector<std::string> lines;
    lines.push_back(ESC + "[1;37;40m" + ESC + "[" + std::to_string(CentreBlanks(title)) + "C" +
                    title);
    lines.push_back(ESC + "[1;32;40m" + ESC + "[" + std::to_string(CentreBlanks(date)) + "C" +
                    date);
    lines.push_back(rule);
    for (int k = 0; k < TOP_TEN; ++k) {
        std::string colour = ESC + (k == 0 ? "[1;31;40m" : "[1;36;40m");
        std::string label = Label(List, k);
        int indent = k < 9 ? 11 : 10;
        int gap = (k < 9 ? 49 : 50) - static_cast<int>(label.size());
        lines.push_back(colour + ESC + "[" + std::to_string(indent) + "C" + label + colour + ESC +
                        "[" + std::to_string(gap) + "C" + ScoreField(List, k));
    }
    lines.push_back(rule);
    return lines;
}

std::vector<std::string> DataFileLines(const TopTenList& List) {
    std::vector<std::string> lines{TopTenBulletinName};
    for (int k = 0; k < TOP_TEN; ++k)
        lines.push_back(SignedText(List.TopScores[k]) + " ," + List.TopNames[k]);
    return lines;
}

TopTenList LoadTopTen() {
    const std::string data = TopTenDataFileName();
    if (std::optional<std::string> bytes = files::ReadIfExists(data, PLACE_LOAD);
        bytes && bytes->size() < DATA_FILE_MINIMUM)
        files::WriteAtomic(data, FreshDataFile(), PLACE_CREATE);
    else if (!bytes)
        CreateDataFileIfMissing(data);

    std::vector<std::string> lines = files::ReadLines(data, PLACE_LOAD, TOP_TEN + 1);
    if (lines.size() < TOP_TEN + 1)
        RaiseFault(err::InputPastEnd, PLACE_LOAD, data + " has fewer than 11 lines");
    TopTenBulletinName = dropfile::Trim(lines[0]);
    TopTenList list;
    for (int k = 0; k < TOP_TEN; ++k) {
        const std::string& line = lines[static_cast<size_t>(k) + 1];
        size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        list.TopScores[k] = dropfile::Number32(line.substr(0, comma), PLACE_SCORE);
        list.TopNames[k] = TopTenName(line.substr(comma + 1));
    }
    return list;
}

void WriteTopTen(const TopTenList& List) {
    const std::string colour = ColourBulletinName(TopTenBulletinName);
    const std::string date = Sys().clock->DateText();
    const std::string time = Sys().clock->TimeText().substr(0, 5);
    // Everything is built first, so a failure leaves all three files whole.
    std::string plain = files::JoinCrLf(PlainBulletinLines(List, date, time));
    std::string data = files::JoinCrLf(DataFileLines(List));
    std::string ansi = files::JoinCrLf(ColourBulletinLines(List, date, time));
    files::WriteAtomic(TopTenBulletinName, plain, PLACE_WRITE);
    files::WriteAtomic(TopTenDataFileName(), data, PLACE_WRITE);
    files::WriteAtomic(colour, ansi, PLACE_WRITE);
}

void UpdateTopTen(int32_t Score) {
    DataFileLock lock(TopTenDataFileName());
    TopTenList list = LoadTopTen();

    int caller = -1;
    for (int k = 0; k < TOP_TEN && caller < 0; ++k)
        if (SameName(list.TopNames[k], Caller.UserName)) caller = k;

    if (caller < 0 || list.TopScores[caller] < Score) {
        int dropped = caller < 0 ? TOP_TEN - 1 : caller;
        int place = -1;
        for (int g = 0; g < TOP_TEN && place < 0; ++g)
            if (list.TopScores[g] < Score) place = g;
        if (place >= 0) {
            for (int h = dropped; h > place; --h) {
                list.TopScores[h] = list.TopScores[h - 1];
                list.TopNames[h] = list.TopNames[h - 1];
            }
            list.TopScores[place] = Score;
            list.TopNames[place] = CallerName();
        }
    }
    WriteTopTen(list);
}

void SetTopTenScore(int32_t Score) {
    DataFileLock lock(TopTenDataFileName());
    TopTenList list = LoadTopTen();

    int caller = -1;
    for (int k = 0; k < TOP_TEN && caller < 0; ++k)
        if (SameName(list.TopNames[k], Caller.UserName)) caller = k;
    if (caller >= 0) {
        list.TopScores[caller] = Score;
    } else if (list.TopScores[TOP_TEN - 1] < Score) {
        list.TopScores[TOP_TEN - 1] = Score;
        list.TopNames[TOP_TEN - 1] = CallerName();
    }
    for (int k = 0; k + 1 < TOP_TEN;) {
        if (list.TopScores[k + 1] > list.TopScores[k]) {
            std::swap(list.TopScores[k], list.TopScores[k + 1]);
            std::swap(list.TopNames[k], list.TopNames[k + 1]);
            k = 0;
        } else {
            ++k;
        }
    }
    WriteTopTen(list);
}

void TopTenPrompt(const std::string& Ask) {
    ClearScreen(0);
    if (dropfile::Upper(Ask) == "Y") {
        DisplayText("                Would you like to see the Top Ten List? [Y/n] > ", 14, 0, 0, 0,
                    11, 1, 0, 0, 0, 0);
        InputLine(1, 0, 10, 0, 1, "", 11, 0, 0, 0, 1);
        if (dropfile::Upper(Door.InputResult) == "N") return;
    }

    const std::string data = TopTenDataFileName();
    if (std::optional<std::string> bytes = files::ReadIfExists(data, PLACE_PROMPT)) {
        if (bytes->size() < DATA_FILE_MINIMUM) {
            files::Remove(data, PLACE_PROMPT);
            NewLines(2);
            DisplayText("Sorry, couldn't find the Top Ten List!", 12, 0, 0, 1, 0, 0, 1, 1, 0, 0);
            PressEnter();
            return;
        }
        TopTenBulletinName = dropfile::Trim(files::SplitLines(*bytes, 1).at(0));
    }

    ClearScreen(0);
    std::vector<std::string> lines =
        files::ReadLines(TopTenBulletinName, PLACE_PROMPT, BULLETIN_LINES);
    if (lines.size() < BULLETIN_LINES)
        RaiseFault(err::InputPastEnd, PLACE_PROMPT,
                   TopTenBulletinName + " has fewer than 14 lines");
    ShowBulletin(lines);
}

void ShowBulletin(const std::vector<std::string>& Lines) {
    // The colours of the colour bulletin, line by line.
    static constexpr int COLOURS[BULLETIN_LINES] = {15, 10, 14, 12, 11, 11, 11,
                                                    11, 11, 11, 11, 11, 11, 14};
    for (size_t k = 0; k < Lines.size() && k < BULLETIN_LINES; ++k) Show(Lines[k], COLOURS[k]);
    PressEnter();
}
