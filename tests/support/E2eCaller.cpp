#include "support/E2eCaller.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <regex>

#include "support/E2eFiles.h"

namespace e2e {
namespace {

const std::string PressEnterText = "Press (ENTER) to Continue";
const std::string ChoiceText = "[ ] Enter Choice";
const std::string TopTenQuestion = "Would you like to see the Top Ten List? [Y/n] >";
const std::string LeagueQuestion = "Would you like to see the League Top Ten? [Y/n] >";

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

ScriptedCaller::ScriptedCaller(PtyDoor& door, std::vector<bool> rightAnswers)
    : door_(door), right_(std::move(rightAnswers)) {}

bool ScriptedCaller::Respond() {
    const size_t bytes = door_.CallerBytes().size();
    if (bytes == repliedAt_) return false;
    VtScreen& s = door_.CallerScreen();
    const int row = s.CursorRow(), column = s.CursorColumn();
    auto reply = [&](const std::string& keys) {
        door_.Type(keys);
        lastWasEnter_ = keys == "\r";
        lastKeys_ = keys;
        previousReplyAt_ = repliedAt_ == SIZE_MAX ? 0 : repliedAt_;
        repliedAt_ = bytes;
        return true;
    };

    const std::string bottom = s.TrimmedRow(23);
    size_t at = bottom.find(PressEnterText);
    // After an Enter, the prompt still on the screen is the one answered
    // until the door has drawn it again (a slow run may show the old one
    // with the cursor behind it while the door has only begun to move on).
    const bool promptDrawnSinceEnter =
        !lastWasEnter_ || door_.CallerBytes().find(") to Continue", repliedAt_) != std::string::npos;
    if (at != std::string::npos && row == 23 && promptDrawnSinceEnter &&
        column >= static_cast<int>(at + PressEnterText.size()) + 1) {
        // The Enter typed under the top-ten list closes it.
        for (int r = 1; r <= 22; ++r) {
            if (Has(s.TrimmedRow(r), "Top Ten Scores") && listClosedAt_ == 0) listClosedAt_ = bytes;
            if (Has(s.TrimmedRow(r), "League Top Ten Scores")) {
                leagueList_.clear();
                for (int k = r; k <= 22; ++k) leagueList_.push_back(s.TrimmedRow(k));
            }
        }
        return reply("\r");
    }

    const std::string question = s.TrimmedRow(7);
    if (Has(s.TrimmedRow(13), ChoiceText) && row == 13 && !question.empty() &&
        !questions_.count(question)) {
        int file = 0, record = 0;
        if (std::sscanf(question.c_str(), " Question %d-%d", &file, &record) != 2) return false;
        questions_.insert(question);
        const bool right = right_[static_cast<size_t>(answered_) % right_.size()];
        ++answered_;
        const bool bonus = Has(s.TrimmedRow(5), "Bonus");
        // A wrong answer costs 500 while there is a score to take it from.
        if (!bonus) score_ = right ? score_ + 1000 : score_ > 0 ? score_ - 500 : 0;
        char letter = RightLetter(file, record);
        if (!right) letter = letter == 'A' ? 'B' : 'A';
        return reply(std::string(1, letter));
    }

    // A question answered is asked again only once the door has drawn it anew.
    auto askedAgain = [&](const char* text) {
        return lastKeys_ != "y" || door_.CallerBytes().find(text, repliedAt_) != std::string::npos;
    };
    if (row == 11 && Has(s.TrimmedRow(11), TopTenQuestion) && askedAgain("the Top Ten List?")) {
        reply("y");
        if (topTenAnsweredAt_ == 0) {
            topTenAnsweredAt_ = bytes;
            beforeTopTenAt_ = previousReplyAt_;
        }
        return true;
    }
    if (row == 11 && Has(s.TrimmedRow(11), LeagueQuestion) && askedAgain("League Top Ten?"))
        return reply("y");
    return false;
}

bool PlayWholeGame(PtyDoor& door, ScriptedCaller& caller, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (door.Running()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        door.Pump(20);
        caller.Respond();
    }
    door.Pump(0);
    return true;
}

::testing::AssertionResult TopTenWellFormed(const std::string& dir,
                                            std::vector<TopTenEntry>* list) {
    const std::string data = dir + "/brimval.BUL";
    const std::string plain = dir + "/brimval.BLT";
    const std::string colour = dir + "/brimvalG.BLT";
    if (!FileThere(data) && !FileThere(plain) && !FileThere(colour))
        return ::testing::AssertionSuccess();
    if (!FileThere(data)) return ::testing::AssertionFailure() << "bulletins without brimval.BUL";
    const std::string bytes = ReadFile(data);
    std::vector<std::string> lines = FileLines(data);
    if (lines.size() != 11 || bytes.size() < 2 || bytes.substr(bytes.size() - 2) != "\r\n")
        return ::testing::AssertionFailure() << "brimval.BUL is not 11 whole lines:\n" << bytes;
    if (lines[0] != "brimval.BLT")
        return ::testing::AssertionFailure() << "brimval.BUL names " << lines[0];
    static const std::regex entry(R"(( \d+|-\d+) ,(.*))");
    std::vector<TopTenEntry> entries;
    for (size_t k = 1; k < lines.size(); ++k) {
        std::smatch m;
        if (!std::regex_match(lines[k], m, entry))
            return ::testing::AssertionFailure() << "brimval.BUL line " << k + 1 << ": " << lines[k];
        entries.push_back({static_cast<int32_t>(std::stol(m[1])), m[2]});
        if (k > 1 && entries[k - 1].score > entries[k - 2].score)
            return ::testing::AssertionFailure() << "brimval.BUL out of order at line " << k + 1;
    }
    // A fresh data file comes alone; the bulletins follow the first score.
    const bool fresh = bytes == CrLfLines({"brimval.BLT", "0,NO NAME", "0,NO NAME", "0,NO NAME",
                                           "0,NO NAME", "0,NO NAME", "0,NO NAME", "0,NO NAME",
                                           "0,NO NAME", "0,NO NAME", "0,NO NAME"});
    static const std::regex escape("\x1b\\[[0-9;]*[A-Za-z]");
    static const std::regex shown(R"( *(\d+)\. (.*?) +(-?\d+))");
    for (const std::string& b : {plain, colour}) {
        if (fresh && !FileThere(b)) continue;
        const std::string text = ReadFile(b);
        std::vector<std::string> lines = FileLines(b);
        if (lines.size() != 14 || text.size() < 2 || text.substr(text.size() - 2) != "\r\n")
            return ::testing::AssertionFailure() << b << " is not 14 whole lines:\n" << text;
        // The bulletins show the list the data file holds: an update never
        // finishes between another node's files.
        for (size_t k = 0; k < entries.size(); ++k) {
            const std::string line = std::regex_replace(lines[k + 3], escape, "");
            // A bulletin shows a name cut to its 42 places.
            std::string name = entries[k].name.substr(0, 42);
            name.erase(name.find_last_not_of(' ') + 1);
            std::smatch m;
            if (!std::regex_match(line, m, shown) || std::stoul(m[1]) != k + 1 ||
                m[2] != name || std::stol(m[3]) != entries[k].score)
                return ::testing::AssertionFailure()
                       << b << " line " << k + 4 << " \"" << line << "\" for " << entries[k].score
                       << " " << entries[k].name << " in brimval.BUL";
        }
    }
    if (list) *list = entries;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult AskedLogWellFormed(const std::string& dir) {
    const std::string path = dir + "/qasked.dat";
    if (!FileThere(path)) return ::testing::AssertionSuccess();
    const std::string bytes = ReadFile(path);
    if (!bytes.empty() && bytes.substr(bytes.size() - 2) != "\r\n")
        return ::testing::AssertionFailure() << "qasked.dat ends inside a line";
    for (const std::string& line : FileLines(path)) {
        int file = 0, record = 0;
        char rest = 0;
        if (std::sscanf(line.c_str(), "%d,%d%c", &file, &record, &rest) != 2 || file < 1 ||
            file > 30 || record < 1 || record > 10)
            return ::testing::AssertionFailure() << "qasked.dat line: " << line;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SessionLogWellFormed(const std::string& path,
                                                std::vector<SessionLine>* sessions) {
    static const std::regex session(
        R"re((\d{4}-\d\d-\d\d) (\d\d:\d\d:\d\d) node=(\d+) line=(stdio|socket|serial|local) )re"
        R"re(charset=(cp437|utf8) name="([^"\x00-\x1f\x7f]*)" )re"
        R"re(end=(finished|quit|hung-up|out-of-time|inactive|sysop|stopped|played-today|no-ansi|error-\d+) )re"
        R"re(answered=(\d+) right=(\d+) wrong=(\d+) score=(\d+) minutes=(\d+))re");
    static const std::regex problem(
        R"re(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node=\d+ (notice|error-\d+) place=\d+ [^\x00-\x1f\x7f]*)re");
    const std::string bytes = ReadFile(path);
    if (!bytes.empty() && bytes.back() != '\n') return ::testing::AssertionFailure() << "a torn last line";
    for (size_t at = 0, end; at < bytes.size(); at = end + 1) {
        end = bytes.find('\n', at);
        const std::string text = bytes.substr(at, end - at);
        std::smatch m;
        if (std::regex_match(text, m, session)) {
            if (!sessions) continue;
            SessionLine s;
            s.date = m[1];
            s.time = m[2];
            s.node = std::stoi(m[3]);
            s.line = m[4];
            s.charset = m[5];
            s.name = m[6];
            s.end = m[7];
            s.answered = std::stoi(m[8]);
            s.right = std::stoi(m[9]);
            s.wrong = std::stoi(m[10]);
            s.score = std::stoi(m[11]);
            s.minutes = std::stoi(m[12]);
            sessions->push_back(s);
        } else if (!std::regex_match(text, problem)) {
            return ::testing::AssertionFailure() << "not a line of the log: \"" << text << "\"";
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult PlayLogWellFormed(const std::string& dir,
                                             std::vector<std::string>* names) {
    const std::string path = dir + "/player.dat";
    std::vector<std::string> found;
    if (FileThere(path)) {
        const std::string bytes = ReadFile(path);
        if (!bytes.empty() && bytes.substr(bytes.size() - 2) != "\r\n")
            return ::testing::AssertionFailure() << "player.dat ends inside a line";
        std::vector<std::string> lines = FileLines(path);
        if (lines.size() % 2 != 0)
            return ::testing::AssertionFailure() << "player.dat has a half entry:\n" << bytes;
        static const std::regex date(R"("\d\d-\d\d-\d\d\d\d")"), name(R"("[^"]+")");
        for (size_t k = 0; k < lines.size(); k += 2) {
            if (!std::regex_match(lines[k], date) || !std::regex_match(lines[k + 1], name))
                return ::testing::AssertionFailure()
                       << "player.dat entry: " << lines[k] << " / " << lines[k + 1];
            found.push_back(lines[k + 1].substr(1, lines[k + 1].size() - 2));
        }
    }
    if (names) *names = found;
    return ::testing::AssertionSuccess();
}

uint64_t InodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

::testing::AssertionResult DoorSysWrittenBack(const std::string& path, uint64_t originalInode,
                                              const std::vector<std::string>& original) {
    if (InodeOf(path) == originalInode)
        return ::testing::AssertionFailure() << path << " was not written back";
    std::vector<std::string> lines = FileLines(path);
    if (lines.size() != original.size())
        return ::testing::AssertionFailure() << path << " has " << lines.size() << " lines";
    for (size_t k = 0; k < lines.size(); ++k) {
        if (k == 18) {
            static const std::regex number(R"(\d+)");
            if (!std::regex_match(lines[k], number) || std::stoi(lines[k]) > std::stoi(original[k]))
                return ::testing::AssertionFailure() << "minutes left: " << lines[k];
        } else if (lines[k] != original[k]) {
            return ::testing::AssertionFailure()
                   << path << " line " << k + 1 << ": " << lines[k] << " for " << original[k];
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace e2e
