// The top-ten list: the G rule, the exact bytes of the data file and both
// bulletins, the update rules, the prompt, and two nodes at once.
#include "game/bltsubs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <set>

#include "game_fixture.h"
#include "console/consolemodel.h"
#include "os/doorfault.h"
#include "files/files.h"
#include "files/filescommon.h"
#include "support/FullDisk.h"
#include "game/session.h"
#include "support/NoWrite.h"

namespace gametest {
namespace {

const std::string E = "\x1b";
const std::string Plain79(79, '=');
const std::string Double79(79, '\xCD');

std::string Blanks(size_t n) { return std::string(n, ' '); }

// The door's pauses, for tests of the lock: each moves the test's fake clock
// and is told to `after` with the milliseconds paused so far. For a node in
// a process of its own it also really sleeps, so a waiting node never spins.
class PauseClock : public Clock {
public:
    PauseClock(FakeClock& inner, bool sleeps) : inner_(inner), sleeps_(sleeps) {}
    std::string TimeText() override { return inner_.TimeText(); }
    std::string DateText() override {
        if (onDate) onDate();
        return inner_.DateText();
    }
    int MillisecondsIntoSecond() override { return inner_.MillisecondsIntoSecond(); }
    void SleepMilliseconds(int ms) override {
        inner_.SleepMilliseconds(ms);
        paused += ms;
        if (sleeps_) ::usleep(static_cast<useconds_t>(ms) * 1000);
        if (after) after(paused);
    }
    std::function<void(int64_t)> after;
    // The bulletins take the date first, once they have read the list they
    // show: this runs there, between the data file and the bulletins.
    std::function<void()> onDate;
    int64_t paused = 0;

private:
    FakeClock& inner_;
    bool sleeps_;
};

// A lock as another node holds it: an open of the lock file of its own.
int HoldLock(const char* name) {
    int fd = ::open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
int HoldTopTenLock() { return HoldLock("brimval.BUL.lock"); }
int HoldBulletinLock() { return HoldLock("brimval.BUL.bulletins.lock"); }

struct GCase {
    const char* plain;
    const char* colour;
};

TEST(GRule, Examples) {
    const GCase cases[] = {
        {"brimval.BLT", "brimvalG.BLT"},
        {"BULLET12.BLT", "BULLET1G.BLT"},
        {"C:\\PCB\\GEN\\BLT5", "C:\\PCB\\GEN\\BLT5G"},
        {"ABCDEFGH", "ABCDEFGG"},
        {"BLT5", "BLT5G"},
        {"ABCDEFGHIJ", "ABCDEFGG"},
        {"/srv/bbs/gen/BULLET12.BLT", "/srv/bbs/gen/BULLET1G.BLT"},
        {"C:\\BBS/gen.d/top", "C:\\BBS/gen.d/topG"},  // the dot of the directory does not count
        {"bulletins\\v1.2/TOP.BLT.OLD", "bulletins\\v1.2/TOPG.BLT.OLD"},
    };
    for (const GCase& c : cases) EXPECT_EQ(ColourBulletinName(c.plain), c.colour) << c.plain;
}

class TopTenTest : public GameTest {
protected:
    // A data file as the door rewrites it.
    static void PutList(const std::vector<std::pair<int, std::string>>& entries,
                        const std::string& bulletin = "brimval.BLT") {
        std::string bytes = bulletin + "\r\n";
        for (const auto& [score, name] : entries)
            bytes += " " + std::to_string(score) + " ," + name + "\r\n";
        Put("brimval.BUL", bytes);
    }
    static std::string DataFile(const std::vector<std::pair<int, std::string>>& entries) {
        std::string bytes = "brimval.BLT\r\n";
        for (const auto& [score, name] : entries)
            bytes += " " + std::to_string(score) + " ," + name + "\r\n";
        return bytes;
    }
    static std::set<std::string> DirectoryNames() {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator("."))
            names.insert(e.path().filename().string());
        return names;
    }
    // Every file of the directory, name and bytes (anything else by name).
    static std::map<std::string, std::string> Contents() {
        std::map<std::string, std::string> files;
        for (const std::string& n : DirectoryNames())
            files[n] = std::filesystem::is_regular_file(n) ? Get(n) : "(not a file)";
        return files;
    }
    static ino_t Inode(const std::string& name) {
        struct stat st {};
        return ::stat(name.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // The plain and the colour bulletin list exactly these names and scores.
    static void ExpectBulletinsShow(const TopTenList& list) {
        std::vector<std::string> plain = files::SplitLines(Get(TopTenBulletinName));
        std::vector<std::string> colour = files::SplitLines(Get(ColourBulletinName(TopTenBulletinName)));
        ASSERT_EQ(plain.size(), 14u);
        ASSERT_EQ(colour.size(), 14u);
        for (int k = 0; k < TOP_TEN; ++k) {
            const std::string label = " " + std::to_string(k + 1) + ". " + list.TopNames[k];
            const std::string score = std::to_string(list.TopScores[k]);
            for (const std::string& line : {plain[k + 3], colour[k + 3]}) {
                EXPECT_NE(line.find(label), std::string::npos) << line << " for " << label;
                EXPECT_EQ(line.substr(line.size() - score.size()), score) << line;
            }
        }
    }
    static std::vector<std::pair<int, std::string>> Seeded() {
        return {{15000, "Ann Other"}, {12000, "John Smith"}, {9000, "Bob Brown"}, {8000, "Cy Dee"},
                {7000, "Eve Ef"},     {6000, "Gus Ha"},      {5000, "Ida Jay"},   {4000, "Kai Lu"},
                {3000, "Mo Nu"},      {1000, "Tenth Person"}};
    }
};

TEST_F(TopTenTest, FirstGameCreatesAndRewritesAllThreeFilesByteForByte) {
    TopTenList fresh = LoadTopTen();
    std::string created = "brimval.BLT\r\n";
    for (int k = 0; k < 10; ++k) created += "0,NO NAME\r\n";
    EXPECT_EQ(Get("brimval.BUL"), created);
    EXPECT_EQ(TopTenBulletinName, "brimval.BLT");
    EXPECT_EQ(fresh.TopScores[0], 0);
    EXPECT_EQ(fresh.TopNames[9], "NO NAME");

    clock.date = "12-22-2026";
    clock.Set(21, 7, 45);
    UpdateTopTen(3000);

    std::string data = "brimval.BLT\r\n 3000 ,John Smith\r\n";
    for (int k = 0; k < 9; ++k) data += " 0 ,NO NAME\r\n";
    EXPECT_EQ(Get("brimval.BUL"), data);

    std::string plain = Blanks(25) + "Brimvale Trivia Top Ten Scores\r\n" + Blanks(22) +
                        "Last updated on 12-22-2026 at 21:07\r\n" + Plain79 + "\r\n" + Blanks(10) +
                        " 1. John Smith" + Blanks(32) + "      3000\r\n";
    for (int k = 2; k <= 9; ++k)
        plain += Blanks(10) + " " + std::to_string(k) + ". NO NAME" + Blanks(35) + "         0\r\n";
    plain += Blanks(9) + " 10. NO NAME" + Blanks(35) + "         0\r\n" + Plain79 + "\r\n";
    EXPECT_EQ(Get("brimval.BLT"), plain);

    std::string ansi = E + "[1;37;40m" + E + "[25CBrimvale Trivia Top Ten Scores\r\n" + E +
                       "[1;32;40m" + E + "[22CLast updated on 12-22-2026 at 21:07\r\n" + E +
                       "[1;33;40m" + Double79 + "\r\n" + E + "[1;31;40m" + E +
                       "[11C 1. John Smith" + E + "[1;31;40m" + E + "[35C      3000\r\n";
    for (int k = 2; k <= 9; ++k)
        ansi += E + "[1;36;40m" + E + "[11C " + std::to_string(k) + ". NO NAME" + E + "[1;36;40m" +
                E + "[38C         0\r\n";
    ansi += E + "[1;36;40m" + E + "[10C 10. NO NAME" + E + "[1;36;40m" + E + "[38C         0\r\n" +
            E + "[1;33;40m" + Double79 + "\r\n";
    EXPECT_EQ(Get("brimvalG.BLT"), ansi);
}

TEST_F(TopTenTest, ColourBulletinPutsLabelsAndScoresInTheirColumns) {
    PutList(Seeded());
    UpdateTopTen(0);
    // Read the colour bulletin on an 80-column screen.
    ConsoleModel screen;
    screen.Write(Get("brimvalG.BLT"));
    for (int line = 4; line <= 13; ++line) {
        std::string row = screen.RowText(line);
        // Labels from column 12 (entry 10 from 11), every score from 61.
        int labelColumn = line == 13 ? 11 : 12;
        EXPECT_EQ(row.substr(labelColumn - 1, 2),
                  " " + std::string(1, line == 13 ? '1' : char('0' + line - 3)))
            << line;
        EXPECT_EQ(row[13], '.') << line;
        EXPECT_EQ(row.substr(56, 4), "    ") << line;
        EXPECT_EQ(row.substr(69, 1), "0") << line;
        EXPECT_EQ(row.substr(70), std::string(10, ' ')) << line;
    }
    EXPECT_EQ(screen.RowText(4).substr(60, 10), "     15000");
    EXPECT_EQ(screen.At(4, 12).attr, 0x0C);  // bright red
    EXPECT_EQ(screen.At(5, 61).attr, 0x0B);  // bright cyan
    EXPECT_EQ(screen.At(3, 1).ch, 0xCD);
    EXPECT_EQ(screen.At(3, 1).attr, 0x0E);  // yellow
}

TEST_F(TopTenTest, RepeatCallerKeepsOneEntry) {
    PutList(Seeded());
    clock.Set(8, 5, 0);
    UpdateTopTen(9000);  // lower than the 12000 held: nothing changes
    EXPECT_EQ(Get("brimval.BUL"), DataFile(Seeded()));
    EXPECT_NE(Get("brimval.BLT").find("Last updated on 12-22-2026 at 08:05"), std::string::npos);

    clock.Set(8, 6, 0);
    UpdateTopTen(16000);  // moves up; the old entry goes
    std::vector<std::pair<int, std::string>> after = Seeded();
    after.erase(after.begin() + 1);
    after.insert(after.begin(), {16000, "John Smith"});
    EXPECT_EQ(Get("brimval.BUL"), DataFile(after));
    // Both bulletins line by line; blank counts worked out by hand.
    struct Line {
        const char* label;
        int fill, gap;  // blanks to column 57 in the plain line; the colour line's jump
        const char* score;
    };
    const Line table[] = {
        {" 1. John Smith", 32, 35, "     16000"}, {" 2. Ann Other", 33, 36, "     15000"},
        {" 3. Bob Brown", 33, 36, "      9000"},  {" 4. Cy Dee", 36, 39, "      8000"},
        {" 5. Eve Ef", 36, 39, "      7000"},     {" 6. Gus Ha", 36, 39, "      6000"},
        {" 7. Ida Jay", 35, 38, "      5000"},    {" 8. Kai Lu", 36, 39, "      4000"},
        {" 9. Mo Nu", 37, 40, "      3000"},      {" 10. Tenth Person", 30, 33, "      1000"},
    };
    std::string plain = Blanks(25) + "Brimvale Trivia Top Ten Scores\r\n" + Blanks(22) +
                        "Last updated on 12-22-2026 at 08:06\r\n" + Plain79 + "\r\n";
    std::string ansi = E + "[1;37;40m" + E + "[25CBrimvale Trivia Top Ten Scores\r\n" + E +
                       "[1;32;40m" + E + "[22CLast updated on 12-22-2026 at 08:06\r\n" + E +
                       "[1;33;40m" + Double79 + "\r\n";
    for (int k = 0; k < 10; ++k) {
        const Line& l = table[k];
        std::string colour = E + (k == 0 ? "[1;31;40m" : "[1;36;40m");
        plain += Blanks(k < 9 ? 10 : 9) + l.label + Blanks(l.fill) + l.score + "\r\n";
        ansi += colour + E + (k < 9 ? "[11C" : "[10C") + l.label + colour + E + "[" +
                std::to_string(l.gap) + "C" + l.score + "\r\n";
    }
    plain += Plain79 + "\r\n";
    ansi += E + "[1;33;40m" + Double79 + "\r\n";
    EXPECT_EQ(Get("brimval.BLT"), plain);
    EXPECT_EQ(Get("brimvalG.BLT"), ansi);
}

TEST_F(TopTenTest, TieWithTheTenthStaysOut) {
    PutList(Seeded());
    Caller.UserName = "NEW PERSON";
    UpdateTopTen(1000);
    EXPECT_EQ(Get("brimval.BUL"), DataFile(Seeded()));

    UpdateTopTen(1500);
    std::vector<std::pair<int, std::string>> after = Seeded();
    after.back() = {1500, "New Person"};
    EXPECT_EQ(Get("brimval.BUL"), DataFile(after));
    EXPECT_NE(
        Get("brimval.BLT").find(Blanks(9) + " 10. New Person" + Blanks(32) + "      1500\r\n"),
        std::string::npos);
}

TEST_F(TopTenTest, NamesMatchWithoutRegardToCaseAndAreStoredProperCased) {
    std::vector<std::pair<int, std::string>> list = Seeded();
    list[1].second = "jOhN sMiTh";
    PutList(list);
    Caller.UserName = "john smith";
    UpdateTopTen(12000);  // equal to the entry held: unchanged
    EXPECT_EQ(Get("brimval.BUL"), DataFile(list));
    UpdateTopTen(13000);
    list[1] = {13000, "John Smith"};
    EXPECT_EQ(Get("brimval.BUL"), DataFile(list));
}

TEST_F(TopTenTest, ZeroNeverEntersAListOfZeros) {
    UpdateTopTen(0);
    std::string data = "brimval.BLT\r\n";
    for (int k = 0; k < 10; ++k) data += " 0 ,NO NAME\r\n";
    EXPECT_EQ(Get("brimval.BUL"), data);
}

TEST_F(TopTenTest, LongNameIsCutSoTheScoreColumnStays) {
    Caller.UserName = std::string(30, 'A') + " " + std::string(30, 'B');
    UpdateTopTen(2000);
    std::vector<std::string> plain = files::SplitLines(Get("brimval.BLT"));
    ASSERT_EQ(plain.size(), 14u);
    std::string shown = " 1. A" + std::string(29, 'a') + " B" + std::string(10, 'b');
    EXPECT_EQ(plain[3], Blanks(10) + shown + "      2000");
    // The data file keeps the whole name, so the caller is still found.
    EXPECT_NE(Get("brimval.BUL").find(std::string(29, 'a') + " B" + std::string(29, 'b')),
              std::string::npos);
    ConsoleModel screen;
    screen.Write(Get("brimvalG.BLT"));
    EXPECT_EQ(screen.RowText(4).substr(60, 10), "      2000");
    EXPECT_EQ(screen.RowText(4).substr(11, shown.size()), shown);
}

TEST_F(TopTenTest, BulletinFollowsTheNameInTheDataFile) {
    std::filesystem::create_directories("gen");
    PutList(Seeded(), "gen/BULLET12.BLT");
    UpdateTopTen(0);
    EXPECT_EQ(files::SplitLines(Get("gen/BULLET12.BLT")).size(), 14u);
    EXPECT_EQ(files::SplitLines(Get("gen/BULLET1G.BLT")).size(), 14u);
    EXPECT_FALSE(Exists("brimval.BLT"));
}

// Each of the three files is flushed before its rename, and the renames are
// made durable with a directory sync: the data file's two under the top
// ten's lock (every fsync there is a wait the other nodes queue behind), the
// bulletins' after it is let go, one directory sync for both.
TEST_F(TopTenTest, OnlyTheDataFileIsWrittenUnderTheTopTenLock) {
    for (const char* bulletin : {"brimval.BLT", "gen/BULLET12.BLT"}) {
        SCOPED_TRACE(bulletin);
        std::filesystem::create_directories("gen");
        PutList(Seeded(), bulletin);
        UpdateTopTen(0);  // the bulletins exist from here on
        const int before = files::detail::Syncs();
        int underLock = -1;
        bool lockFree = false;
        PauseClock dated(clock, false);
        dated.onDate = [&] {
            underLock = files::detail::Syncs() - before;
            int fd = HoldTopTenLock();
            lockFree = fd >= 0;
            if (fd >= 0) ::close(fd);
        };
        Sys().clock = &dated;
        Caller.UserName = "NEW PLAYER";
        UpdateTopTen(20000);
        Sys().clock = &clock;
        EXPECT_EQ(underLock, 2) << "the data file and its directory, and nothing more";
        EXPECT_TRUE(lockFree) << "the bulletins were written under the top ten's lock";
        EXPECT_EQ(files::detail::Syncs() - before, 2 + 3);
        EXPECT_EQ(LoadTopTen().TopNames[0], "New Player");
        ExpectBulletinsShow(LoadTopTen());
    }
}

// Two nodes' bulletins, the older list finishing last: the node that read
// the older list under the bulletins' lock writes it, then finds the data
// file changed and writes the newer one; the node with the newer list found
// the lock taken and did not wait.
TEST_F(TopTenTest, AnOlderListNeverReplacesANewerOne) {
    PutList(Seeded());
    UpdateTopTen(0);
    bool olderRead = false;
    bool newerLeftToTheHolder = false;
    int64_t newerPaused = -1;
    PauseClock dated(clock, false);
    dated.onDate = [&] {
        if (olderRead) return;
        olderRead = true;
        // Another node ends its game now, with a better score.
        PauseClock second(clock, false);
        Sys().clock = &second;
        const std::string name = Caller.UserName;
        Caller.UserName = "Newer Node";
        UpdateTopTen(40000);
        Caller.UserName = name;
        newerPaused = second.paused;
        newerLeftToTheHolder = Get("brimval.BLT").find("Newer Node") == std::string::npos;
        Sys().clock = &dated;
    };
    Sys().clock = &dated;
    Caller.UserName = "Older Node";
    UpdateTopTen(30000);
    Sys().clock = &clock;
    ASSERT_TRUE(olderRead);
    EXPECT_TRUE(newerLeftToTheHolder) << "the newer node wrote the bulletins itself";
    EXPECT_EQ(newerPaused, 0) << "the newer node waited for the bulletins' lock";
    TopTenList list = LoadTopTen();
    EXPECT_EQ(list.TopNames[0], "Newer Node");
    EXPECT_EQ(list.TopNames[1], "Older Node");
    ExpectBulletinsShow(list);
}

// A door killed between the data file and the bulletins (or a node that
// held the bulletins' lock and died) leaves them behind the list: the next
// door mends them, at its start or at its game's end. A game's end never
// waits for the bulletins' lock.
TEST_F(TopTenTest, BulletinsLeftBehindAreMadeAgainByTheNextDoor) {
    enum class Left { Killed, LockHeld };
    enum class Next { Starts, EndsAGame };
    struct Case {
        const char* what;
        Left left;
        Next next;
    };
    const Case cases[] = {
        {"killed, the next door starts", Left::Killed, Next::Starts},
        {"killed, the next game ends", Left::Killed, Next::EndsAGame},
        {"the lock's holder died, the next door starts", Left::LockHeld, Next::Starts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutList(Seeded());
        Caller.UserName = "John Smith";
        UpdateTopTen(0);
        const std::string plainBefore = Get("brimval.BLT"), colourBefore = Get("brimvalG.BLT");
        if (c.left == Left::Killed) {
            pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                PauseClock killing(clock, false);
                killing.onDate = [] { ::raise(SIGKILL); };
                Sys().clock = &killing;
                Caller.UserName = "Killed Node";
                try {
                    UpdateTopTen(50000);
                } catch (...) {
                }
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        } else {
            int fd = HoldBulletinLock();
            ASSERT_GE(fd, 0);
            PauseClock pauses(clock, false);
            Sys().clock = &pauses;
            Caller.UserName = "Killed Node";
            UpdateTopTen(50000);
            Sys().clock = &clock;
            ::close(fd);
            EXPECT_EQ(pauses.paused, 0) << "the game's end waited for the bulletins";
        }
        ASSERT_EQ(LoadTopTen().TopNames[0], "Killed Node");
        EXPECT_EQ(Get("brimval.BLT"), plainBefore);
        EXPECT_EQ(Get("brimvalG.BLT"), colourBefore);

        if (c.next == Next::Starts) {
            RepairBulletins();
        } else {
            Caller.UserName = "Next Caller";
            UpdateTopTen(100);
        }
        ExpectBulletinsShow(LoadTopTen());
        EXPECT_EQ(LoadTopTen().TopNames[0], "Killed Node");
    }
}

// At start, bulletins that show the list are left alone (no write, no
// sync); one named anew in the data file's first line is made.
TEST_F(TopTenTest, StartWritesBulletinsOnlyWhenTheyDoNotShowTheList) {
    PutList(Seeded());
    UpdateTopTen(0);
    const ino_t plain = Inode("brimval.BLT"), colour = Inode("brimvalG.BLT");
    const int before = files::detail::Syncs();
    clock.Set(23, 59, 0);  // another date line would not count
    RepairBulletins();
    EXPECT_EQ(files::detail::Syncs(), before);
    EXPECT_EQ(Inode("brimval.BLT"), plain);
    EXPECT_EQ(Inode("brimvalG.BLT"), colour);

    std::string data = Get("brimval.BUL");
    data.replace(0, data.find('\r'), "BLT7");
    Put("brimval.BUL", data);
    RepairBulletins();
    EXPECT_EQ(TopTenBulletinName, "BLT7");
    ExpectBulletinsShow(LoadTopTen());
    // Without a list there is nothing to make them from.
    std::filesystem::remove("brimval.BUL");
    std::filesystem::remove("BLT7");
    RepairBulletins();
    EXPECT_FALSE(Exists("BLT7"));
    EXPECT_FALSE(Exists("brimval.BUL"));
}

TEST_F(TopTenTest, DamagedDataFileStartsAfresh) {
    Put("brimval.BUL", "x\r\n");
    UpdateTopTen(500);
    std::string data = "brimval.BLT\r\n 500 ,John Smith\r\n";
    for (int k = 0; k < 9; ++k) data += " 0 ,NO NAME\r\n";
    EXPECT_EQ(Get("brimval.BUL"), data);
}

TEST_F(TopTenTest, SetTopTenScoreSortsTheList) {
    PutList(Seeded());
    SetTopTenScore(8500);  // John's 12000 becomes 8500 and sinks below Bob
    TopTenList list = LoadTopTen();
    EXPECT_EQ(list.TopNames[1], "Bob Brown");
    EXPECT_EQ(list.TopNames[2], "John Smith");
    EXPECT_EQ(list.TopScores[2], 8500);
    Caller.UserName = "zed zulu";
    SetTopTenScore(20000);
    list = LoadTopTen();
    EXPECT_EQ(list.TopNames[0], "Zed Zulu");
    EXPECT_EQ(list.TopScores[0], 20000);
    EXPECT_EQ(list.TopNames[9], "Mo Nu");
}

TEST_F(TopTenTest, TwoProcessesAtOnceKeepEveryScore) {
    UpdateTopTen(0);
    constexpr int Nodes = 10;
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (int k = 0; k < Nodes; ++k) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(gate[1]);
            char c;
            while (::read(gate[0], &c, 1) > 0) {
            }  // all start when the gate closes
            PauseClock pauses(clock, true);
            Sys().clock = &pauses;
            int status = 0;
            try {
                Caller.UserName = "Node " + std::to_string(k);
                UpdateTopTen((k + 1) * 100);
            } catch (...) {
                status = 1;
            }
            ::_exit(status);
        }
        children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    TopTenList list = LoadTopTen();
    std::set<std::string> names(list.TopNames.begin(), list.TopNames.end());
    for (int k = 0; k < Nodes; ++k) EXPECT_TRUE(names.count("Node " + std::to_string(k))) << k;
    EXPECT_EQ(list.TopScores[0], Nodes * 100);
    EXPECT_TRUE(std::is_sorted(list.TopScores.rbegin(), list.TopScores.rend()));
    EXPECT_EQ(files::SplitLines(Get("brimval.BLT")).size(), 14u);
    // Both bulletins show the list the data file holds: no node's update
    // overtook another's between the files.
    ExpectBulletinsShow(list);
    // No temporary file is left behind.
    EXPECT_EQ(DirectoryNames(),
              (std::set<std::string>{"brimval.BUL", "brimval.BLT", "brimvalG.BLT",
                                     "brimval.BUL.lock", "brimval.BUL.bulletins.lock"}));
}

// The lock is a file of its own that no update replaces, held from the read
// to the last rename: a node that finds it taken waits and changes nothing
// until it is let go.
TEST_F(TopTenTest, UpdateWaitsForTheLockFileAndNeverReplacesIt) {
    UpdateTopTen(300);
    const auto before = Contents();
    const ino_t lockInode = Inode("brimval.BUL.lock");
    ASSERT_NE(lockInode, 0u);
    int fd = HoldTopTenLock();
    ASSERT_GE(fd, 0);
    int paused[2];
    ASSERT_EQ(::pipe(paused), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fd);  // the lock is the parent's alone
        ::close(paused[0]);
        // Each pause between two tries at the lock is told to the parent.
        PauseClock pauses(clock, true);
        pauses.after = [&](int64_t) { (void)!::write(paused[1], "p", 1); };
        Sys().clock = &pauses;
        Caller.UserName = "Second Node";
        int status = 0;
        try {
            UpdateTopTen(900);
        } catch (...) {
            status = 1;
        }
        ::_exit(status);
    }
    ::close(paused[1]);
    // Three tries at the lock, and nothing changed meanwhile.
    for (int k = 0; k < 3; ++k) {
        pollfd p{paused[0], POLLIN, 0};
        char c;
        ASSERT_EQ(::poll(&p, 1, 5000), 1) << "the second node never waited";
        ASSERT_EQ(::read(paused[0], &c, 1), 1);
    }
    // The waiting node may have its replacement written already, as a
    // temporary file of its own; nothing a reader sees may have changed.
    auto now = Contents();
    for (auto it = now.begin(); it != now.end();) {
        const bool temporary = it->first.rfind(".brimval.BUL.", 0) == 0 &&
                               it->first.size() > 4 &&
                               it->first.compare(it->first.size() - 4, 4, ".tmp") == 0;
        if (temporary) {
            EXPECT_NE(it->second.find("Second Node"), std::string::npos);
        }
        it = temporary ? now.erase(it) : std::next(it);
    }
    EXPECT_EQ(now, before) << "an update went on without the lock";
    ::close(fd);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(paused[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    TopTenList list = LoadTopTen();
    EXPECT_EQ(list.TopNames[0], "Second Node");
    EXPECT_EQ(list.TopNames[1], "John Smith");
    ExpectBulletinsShow(list);
    EXPECT_EQ(Inode("brimval.BUL.lock"), lockInode);
}

// A node's replacement is made before it waits for the lock, from the list
// as it stood then; when the holder changed the list meanwhile, the node
// makes its replacement again from the list it finds under the lock, so the
// holder's entry is kept.
TEST_F(TopTenTest, UpdateMadeBeforeTheLockIsMadeAgainWhenTheListChanged) {
    UpdateTopTen(300);
    int fd = HoldTopTenLock();
    ASSERT_GE(fd, 0);
    int paused[2];
    ASSERT_EQ(::pipe(paused), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fd);
        ::close(paused[0]);
        PauseClock pauses(clock, true);
        pauses.after = [&](int64_t) { (void)!::write(paused[1], "p", 1); };
        Sys().clock = &pauses;
        Caller.UserName = "Second Node";
        int status = 0;
        try {
            UpdateTopTen(900);
        } catch (...) {
            status = 1;
        }
        ::_exit(status);
    }
    ::close(paused[1]);
    pollfd p{paused[0], POLLIN, 0};
    char c;
    ASSERT_EQ(::poll(&p, 1, 5000), 1) << "the second node never waited";
    ASSERT_EQ(::read(paused[0], &c, 1), 1);
    // The holder's own update, while the second node waits.
    std::vector<std::pair<int, std::string>> held{{500, "Holding Node"}, {300, "John Smith"}};
    while (held.size() < 10) held.emplace_back(0, "NO NAME");
    PutList(held);
    ::close(fd);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(paused[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    TopTenList list = LoadTopTen();
    EXPECT_EQ(list.TopNames[0], "Second Node");
    EXPECT_EQ(list.TopScores[0], 900);
    EXPECT_EQ(list.TopNames[1], "Holding Node") << "the holder's entry was lost";
    EXPECT_EQ(list.TopNames[2], "John Smith");
    ExpectBulletinsShow(list);
}

// A node waiting for the lock spends its pauses waiting for the lock
// itself (Clock::LockWithin), so it takes it the moment the holder lets go.
TEST_F(TopTenTest, PauseAtTheLockIsAWaitForTheLock) {
    UpdateTopTen(300);
    struct LockingClock : PauseClock {
        using PauseClock::PauseClock;
        bool LockWithin(int fd, int ms, int& slept) override {
            ++waits;
            slept = 1;
            if (held >= 0) {
                ::close(held);  // the holder lets go during the pause
                held = -1;
            }
            return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? true : PauseClock::LockWithin(fd, ms, slept);
        }
        int held = -1;
        int waits = 0;
    } locking(clock, false);
    locking.held = HoldTopTenLock();
    ASSERT_GE(locking.held, 0);
    Sys().clock = &locking;
    Caller.UserName = "Woken Node";
    UpdateTopTen(900);
    Sys().clock = &clock;
    if (locking.held >= 0) ::close(locking.held);
    EXPECT_EQ(locking.waits, 1);
    EXPECT_EQ(locking.paused, 0) << "slept instead of waiting for the lock";
    EXPECT_EQ(LoadTopTen().TopNames[0], "Woken Node");
}

// A lock another node holds is tried again at least every tenth of a
// second; a wait that reaches five seconds is logged once (ZUDEZU.ERR and standard error),
// however long it goes on, and the update goes through once the lock is let
// go.
TEST_F(TopTenTest, LongWaitForTheLockIsLoggedOnce) {
    struct Case {
        int64_t releaseAtMs;
        size_t notices;
    };
    const Case cases[] = {{300, 0}, {4800, 0}, {5200, 1}, {60000, 1}};
    int32_t score = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.releaseAtMs);
        std::filesystem::remove("ZUDEZU.ERR");
        notices.lines.clear();
        int fd = HoldTopTenLock();
        ASSERT_GE(fd, 0);
        PauseClock pauses(clock, false);
        pauses.after = [&](int64_t paused) {
            if (paused >= c.releaseAtMs && fd >= 0) {
                ::close(fd);
                fd = -1;
            }
        };
        Sys().clock = &pauses;
        Caller.UserName = "Waiting Caller " + std::to_string(score);
        UpdateTopTen(score);
        Sys().clock = &clock;
        if (fd >= 0) ::close(fd);
        EXPECT_EQ(fd, -1) << "the update went on while the lock was held";
        EXPECT_GE(pauses.paused, c.releaseAtMs);
        EXPECT_LE(pauses.paused, c.releaseAtMs + 100) << "not tried again within a tenth of a second";
        EXPECT_EQ(LoadTopTen().TopNames[0], "Waiting Caller " + std::to_string(score));

        const std::vector<std::string> log = files::SplitLines(Get("ZUDEZU.ERR"));
        ASSERT_EQ(log.size(), c.notices) << Get("ZUDEZU.ERR");
        EXPECT_EQ(notices.lines.size(), c.notices) << notices.All();
        if (c.notices) {
            EXPECT_EQ(log[0].rfind("ReruDirar: NOTICE #  70  in Line 1403  ON ", 0), 0u) << log[0];
            EXPECT_NE(log[0].find("brimval.BUL.lock held elsewhere for over 5 seconds"),
                      std::string::npos)
                << log[0];
            EXPECT_NE(notices.All().find("brimval.BUL.lock"), std::string::npos) << notices.All();
        }
        score += 1000;
    }
}

// The play is on record before the top ten is touched, so whatever that step
// meets the caller has had the day's game: a hang-up while another node
// holds the list ends the door at once (no farewell, the line closed, the
// list as it was), and a data file that is no file ends it with the error.
TEST_F(TopTenTest, EndGameRecordsThePlayWhateverTheTopTenStepMeets) {
    enum class Meets { HangUpInTheLockWait, DataFileIsADirectory };
    struct Case {
        const char* what;
        Meets meets;
    };
    const Case cases[] = {
        {"a hang-up while another node holds the list", Meets::HangUpInTheLockWait},
        {"a data file that is a directory", Meets::DataFileIsADirectory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("brimval.BUL");
        std::filesystem::remove("player.dat");
        PutList(Seeded());
        UpdateTopTen(0);
        RemoteAnsiCaller();
        Door.CommandLine = "BRIMVAL.CFG";
        Caller.DropFileKind = 5;  // nothing to write back
        Caller.UserName = "Late Caller";
        serial.sent.clear();
        int fd = -1;
        // A door that never ends its wait fails the test instead of holding it.
        PauseClock pauses(clock, false);
        pauses.after = [&](int64_t paused) {
            if (paused >= 60000 && fd >= 0) {
                ::close(fd);
                fd = -1;
            }
        };
        if (c.meets == Meets::HangUpInTheLockWait) {
            fd = HoldTopTenLock();
            ASSERT_GE(fd, 0);
            serial.DropCarrierAt(clock.nowMs + 1500);
            Sys().clock = &pauses;
        } else {
            std::filesystem::remove("brimval.BUL");
            std::filesystem::create_directory("brimval.BUL");
        }
        const auto before = Contents();
        const int64_t start = clock.nowMs;
        const int closes = serial.closes;
        GameCounters counters;
        counters.Score = 20000;
        counters.PlayCounts = true;
        bool faulted = false;
        try {
            RunUntilExit([&] { EndGame(counters); });
        } catch (const DoorFault& f) {
            faulted = true;
            EXPECT_EQ(f.Number(), err::PathFileAccess) << f.what();
        }
        Sys().clock = &clock;
        if (fd >= 0) ::close(fd);

        EXPECT_EQ(Get("player.dat"), "\"12-22-2026\"\r\n\"Late Caller\"\r\n");
        auto after = Contents();
        after.erase("player.dat");
        EXPECT_EQ(after, before) << "the top ten changed";
        if (c.meets == Meets::HangUpInTheLockWait) {
            EXPECT_FALSE(faulted);
            EXPECT_LE(clock.nowMs - start, 1600) << "the hang-up was not taken at once";
            EXPECT_EQ(serial.closes, closes + 1) << "the line was not closed";
            EXPECT_EQ(serial.sent.find("Thank you for using"), std::string::npos);
        } else {
            EXPECT_TRUE(faulted);
        }
        serial.carrier = true;
        serial.dropAtMs = -1;
        LocalCaller();
    }
}

// A data file that cannot be parsed no longer stops every game: it is kept
// under a name of its own, never over an earlier one, the sysop finds a
// line in ZUDEZU.ERR, and the list starts again from this game.
TEST_F(TopTenTest, UnreadableDataFileIsMovedAsideAndTheListStartsAgain) {
    struct Case {
        const char* what;
        std::string bytes;
        int number;
    } cases[] = {
        {"fewer than 11 lines", "brimval.BLT\r\n 500 ,Ann Other\r\n 400 ,Bob\r\n", 62},
        {"a score too large",
         DataFile({{15000, "Ann"}, {12000, "Bob"}, {0, "NO NAME"}, {0, "NO NAME"}, {0, "NO NAME"},
                   {0, "NO NAME"}, {0, "NO NAME"}, {0, "NO NAME"}, {0, "NO NAME"}}) +
             " 99999999999 ,Cy\r\n",
         6},
        {"garbage", std::string(200, '\x01') + "\xff\xfe garbage", 62},
        // A whole list, then more than the reader holds: no list is that long.
        {"over 64 KB", DataFile(Seeded()) + std::string(64 * 1024, 'x') + "\r\n", 7},
    };
    std::set<std::string> aside;
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++round;
        Put("brimval.BUL", c.bytes);
        UpdateTopTen(500);
        std::string fresh = "brimval.BLT\r\n 500 ,John Smith\r\n";
        for (int k = 0; k < 9; ++k) fresh += " 0 ,NO NAME\r\n";
        EXPECT_EQ(Get("brimval.BUL"), fresh);
        ExpectBulletinsShow(LoadTopTen());

        // Same clock, same process: each damaged file still gets its own name.
        std::set<std::string> now;
        for (const std::string& n : DirectoryNames())
            if (n.rfind("brimval.BUL.damaged-", 0) == 0) now.insert(n);
        ASSERT_EQ(now.size(), aside.size() + 1);
        std::string added;
        for (const std::string& n : now)
            if (!aside.count(n)) added = n;
        EXPECT_EQ(Get(added), c.bytes);
        EXPECT_EQ(added.rfind("brimval.BUL.damaged-2026-12-22-", 0), 0u) << added;
        aside = now;

        std::vector<std::string> log = files::SplitLines(Get("ZUDEZU.ERR"));
        ASSERT_EQ(log.size(), static_cast<size_t>(round));
        EXPECT_EQ(log.back().rfind("ReruDirar: NOTICE #  " + std::to_string(c.number) + "  in Line ", 0),
                  0u)
            << log.back();
        EXPECT_NE(log.back().find(added), std::string::npos) << log.back();
    }
}

// A bulletin whose directory is gone is logged and skipped; the data file
// still takes the score, and the prompt says the list cannot be found.
TEST_F(TopTenTest, BulletinThatCannotBeWrittenIsLoggedAndSkipped) {
    PutList(Seeded(), "gone\\BULLET12.BLT");
    UpdateTopTen(20000);
    TopTenList list = LoadTopTen();
    EXPECT_EQ(list.TopNames[0], "John Smith");
    EXPECT_EQ(list.TopScores[0], 20000);
    EXPECT_FALSE(Exists("gone"));
    std::vector<std::string> log = files::SplitLines(Get("ZUDEZU.ERR"));
    ASSERT_EQ(log.size(), 2u) << Get("ZUDEZU.ERR");
    EXPECT_EQ(log[0].rfind("ReruDirar: NOTICE #  76  in Line ", 0), 0u) << log[0];
    EXPECT_NE(log[0].find("gone\\BULLET12.BLT"), std::string::npos) << log[0];
    EXPECT_NE(log[1].find("gone\\BULLET1G.BLT"), std::string::npos) << log[1];

    keys.PressText("\r");
    TopTenPrompt("N");
    bool shown = false;
    for (int row = 1; row <= 23; ++row)
        shown = shown ||
                LocalRow(row).find("Sorry, couldn't find the Top Ten List!") != std::string::npos;
    EXPECT_TRUE(shown);
}

// A disk that fills during the update. The data file goes first: when it
// does not fit, nothing changes. When the colour bulletin, the last one
// written, does not fit, the data file holds the score and both bulletins
// stay as they were (both are flushed before either is replaced); the next
// door makes them again once there is room.
TEST_F(TopTenTest, FullDiskLeavesTheBulletinsAPairAsTheyWere) {
    struct Case {
        const char* what;
        bool dataFits;
    };
    for (const Case& c : {Case{"the data file does not fit", false},
                          Case{"the colour bulletin does not fit", true}}) {
        SCOPED_TRACE(c.what);
        // Long names make the colour bulletin, the last one written, the largest.
        std::vector<std::pair<int, std::string>> entries;
        for (int k = 0; k < 10; ++k)
            entries.push_back(
                {(10 - k) * 1000, "Caller Number " + std::to_string(k) + std::string(25, 'x')});
        PutList(entries);
        Caller.UserName = "John Smith";
        UpdateTopTen(0);
        const auto before = Contents();
        const size_t data = before.at("brimval.BUL").size(), plain = before.at("brimval.BLT").size(),
                     colour = before.at("brimvalG.BLT").size();
        ASSERT_GT(colour, plain + 40);
        ASSERT_LT(data + 40, plain);
        EXPECT_EQ(e2e::UnderFileSizeLimit(c.dataFits ? plain + 20 : 40,
                                          [] {
                                              Caller.UserName = "Zed Zulu";
                                              UpdateTopTen(30000);
                                          }),
                  e2e::FullDiskEnd::DiskFull)
            << "the full disk was not reported";
        auto after = Contents();
        EXPECT_EQ(after.at("brimval.BLT"), before.at("brimval.BLT"));
        EXPECT_EQ(after.at("brimvalG.BLT"), before.at("brimvalG.BLT"));
        if (!c.dataFits) {
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_EQ(LoadTopTen().TopNames[0], "Zed Zulu");
        after.erase("brimval.BUL");
        auto unchanged = before;
        unchanged.erase("brimval.BUL");
        EXPECT_EQ(after, unchanged);
        RepairBulletins();
        ExpectBulletinsShow(LoadTopTen());
    }
}

// A door directory that takes no new file, though its files are writable
// (a BBS's directory the door may not write): the three files are rewritten
// in place, whole, and each update says so in one line for all three, so
// the sysop learns why a BBS showing a bulletin may find it torn.
TEST_F(TopTenTest, DirectoryThatTakesNoNewFileIsRewrittenInPlaceAndSaysSo) {
    PutList(Seeded());
    UpdateTopTen(0);  // the bulletins exist from here on
    Put("ZUDEZU.ERR", "");
    const std::set<std::string> names = DirectoryNames();
    const std::map<std::string, ino_t> inodes = {{"brimval.BUL", Inode("brimval.BUL")},
                                                 {"brimval.BLT", Inode("brimval.BLT")},
                                                 {"brimvalG.BLT", Inode("brimvalG.BLT")}};
    {
        e2e::NoWrite locked(dir);
        if (!locked.Locked()) GTEST_SKIP() << "cannot take the directory's write right away";
        Caller.UserName = "New Player";
        UpdateTopTen(20000);
        Caller.UserName = "Short";  // every file shorter than before
        UpdateTopTen(25000);
    }
    TopTenList list = LoadTopTen();
    EXPECT_EQ(list.TopNames[0], "Short");
    EXPECT_EQ(list.TopNames[1], "New Player");
    ExpectBulletinsShow(list);
    EXPECT_EQ(DirectoryNames(), names);
    for (const auto& [name, inode] : inodes) EXPECT_EQ(Inode(name), inode) << name;

    const std::vector<std::string> log = files::SplitLines(Get("ZUDEZU.ERR"));
    ASSERT_EQ(log.size(), 2u) << Get("ZUDEZU.ERR");
    for (const std::string& line : log) {
        EXPECT_EQ(line.rfind("ReruDirar: NOTICE #  70  in Line 1404  ON ", 0), 0u) << line;
        for (const char* name : {"brimval.BUL", "brimval.BLT", "brimvalG.BLT"})
            EXPECT_NE(line.find(name), std::string::npos) << name << " in " << line;
        EXPECT_NE(line.find("rewritten in place"), std::string::npos) << line;
    }
    EXPECT_EQ(notices.lines.size(), 2u) << notices.All();
}

class TopTenPromptTest : public TopTenTest {};

// A bulletin that cannot be shown is as good as a missing one: the caller is
// told the list cannot be found and the door goes on; what is wrong with it
// goes to ZUDEZU.ERR (a missing one was logged when it could not be written).
TEST_F(TopTenPromptTest, BulletinThatCannotBeShownIsHandledLikeAMissingOne) {
    struct Case {
        const char* what;
        std::function<void()> make;
        int number;  // of the notice; 0: none
    };
    const Case cases[] = {
        {"missing", [] {}, 0},
        {"a link to /dev/zero", [] { ASSERT_EQ(::symlink("/dev/zero", "brimval.BLT"), 0); }, 75},
        {"a directory", [] { std::filesystem::create_directory("brimval.BLT"); }, 75},
        {"over 64 KB", [] { Put("brimval.BLT", std::string(70000, 'x') + "\r\n"); }, 7},
        {"fewer than 14 lines", [] { Put("brimval.BLT", "Top Ten\r\n 1. Ann\r\n"); }, 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("brimval.BLT");
        std::filesystem::remove("ZUDEZU.ERR");
        PutList(Seeded());
        c.make();
        console.Write("\x1b[2J");
        keys.PressText("\r");
        EXPECT_EQ(RunUntilExit([] { TopTenPrompt("N"); }), -1) << "the door ended";
        bool shown = false;
        for (int row = 1; row <= 23; ++row)
            shown = shown || LocalRow(row).find("Sorry, couldn't find the Top Ten List!") !=
                                 std::string::npos;
        EXPECT_TRUE(shown);
        const std::vector<std::string> log = files::SplitLines(Get("ZUDEZU.ERR"));
        ASSERT_EQ(log.size(), c.number ? 1u : 0u) << Get("ZUDEZU.ERR");
        if (c.number) {
            EXPECT_EQ(log[0].rfind("ReruDirar: NOTICE #  " + std::to_string(c.number) +
                                       "  in Line 1405  ON ",
                                   0),
                      0u)
                << log[0];
            EXPECT_NE(log[0].find("bulletin brimval.BLT not shown"), std::string::npos) << log[0];
        }
    }
}

TEST_F(TopTenPromptTest, NoShowsNothingEnterShowsTheListInItsColours) {
    PutList(Seeded());
    UpdateTopTen(0);

    keys.PressText("n");
    TopTenPrompt("Y");
    EXPECT_EQ(LocalRow(11), Blanks(16) + "Would you like to see the Top Ten List? [Y/n] > n");
    EXPECT_EQ(console.At(11, 17).attr, 0x0E);

    keys.PressText("\r\r");
    TopTenPrompt("y");
    EXPECT_EQ(LocalRow(1), Blanks(25) + "Brimvale Trivia Top Ten Scores");
    EXPECT_EQ(LocalRow(4), Blanks(10) + " 1. Ann Other" + Blanks(33) + "     15000");
    EXPECT_EQ(LocalRow(13), Blanks(9) + " 10. Tenth Person" + Blanks(30) + "      1000");
    const std::pair<int, int> colours[] = {{1, 15}, {2, 10},  {3, 14}, {4, 12},
                                           {5, 11}, {13, 11}, {14, 14}};
    for (auto [row, fore] : colours) EXPECT_EQ(console.At(row, 30).attr, fore) << "row " << row;
}

TEST_F(TopTenPromptTest, WithoutAskingShowsTheList) {
    UpdateTopTen(4000);
    keys.PressText("\r");
    TopTenPrompt("N");
    EXPECT_EQ(LocalRow(4), Blanks(10) + " 1. John Smith" + Blanks(32) + "      4000");
}

TEST_F(TopTenPromptTest, DamagedDataFileIsRemovedWithANotice) {
    Put("brimval.BUL", "bad");
    keys.PressText("\r\r");
    TopTenPrompt("Y");
    EXPECT_FALSE(Exists("brimval.BUL"));
    bool shown = false;
    for (int row = 1; row <= 23; ++row)
        shown = shown ||
                LocalRow(row).find("Sorry, couldn't find the Top Ten List!") != std::string::npos;
    EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace gametest
