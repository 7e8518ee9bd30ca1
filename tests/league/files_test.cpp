// The board's own files: its lock, the temporary files a killed run leaves
// (never in the mailer's filebox, swept at the next start), and the board's
// questions a game that the exporter puts in its packets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "league/exporter.h"
#include "league/games.h"
#include "league/importer.h"
#include "league/leaguefiles.h"
#include "league/packet.h"
#include "league_fixture.h"

namespace leaguetest {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Holds the board's lock as another brimleague would.
class Holder {
public:
    explicit Holder(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
        const std::string pid = "4242\n";
        EXPECT_EQ(::pwrite(fd_, pid.data(), pid.size(), 0), static_cast<ssize_t>(pid.size()));
    }
    ~Holder() { ::close(fd_); }

private:
    int fd_ = -1;
};

class LeagueFiles : public LeagueFixture, public ::testing::Test {};

TEST_F(LeagueFiles, ExportAndImportWaitForTheLockAndGiveUpWithALogLine) {
    Enter(m1);
    {
        Holder other(m1.dir + "/" + league::LOCK_FILE);
        const auto start = std::chrono::steady_clock::now();
        try {
            league::Export(m1.cfg, {5000, 0, 300});
            ADD_FAILURE() << "exported without the lock";
        } catch (const league::LeagueError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "gave up after 0.3 s waiting for brimleague.lock (held by process 4242)");
        }
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
        EXPECT_THROW(league::Import(m1.cfg, 5000, 100), league::LeagueError);
        // Nothing was done: no number taken, no packet.
        EXPECT_FALSE(e2e::FileThere(m1.dir + "/" + league::SEQUENCE_FILE));
        EXPECT_TRUE(fs::is_empty(m1.cfg.outbound));
        std::string log = e2e::ReadFile(m1.dir + "/" + league::ACTIVITY_LOG);
        EXPECT_NE(log.find(" gave up after 0.3 s waiting for brimleague.lock (held by process 4242)\n"),
                  std::string::npos) << log;
        EXPECT_NE(log.find(" gave up after 0.1 s waiting for brimleague.lock"), std::string::npos);
    }
    // Released, the same file is locked again (never replaced), and export goes on.
    struct stat before;
    ASSERT_EQ(::stat(league::LOCK_FILE.c_str(), &before), 0);
    EXPECT_EQ(league::Export(m1.cfg, {5000, 0, 300}).size(), 1u);
    struct stat after;
    ASSERT_EQ(::stat(league::LOCK_FILE.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(e2e::ReadFile(league::LOCK_FILE), std::to_string(::getpid()) + "\n");
}

TEST_F(LeagueFiles, OnlyTheToolsOwnTemporaryFilesAreSwept) {
    Enter(m1);
    const std::string box = m1.cfg.outbound;
    struct Case {
        std::string dir, name;
        bool swept;
    } cases[] = {
        {".", ".brimleague-a1B2c3", true},
        {".", ".brimleague-zzzzzz", true},
        {".", ".brimleague-abc12", false},     // not mkstemp's six
        {".", ".brimleague-abc1234", false},
        {".", ".tmp-a1B2c3", false},           // the installer's pattern, in the door directory
        {".", "node1.0.tmp", false},           // the door's
        {".", "x.brimleague-a1B2c3", false},
        {box, ".tmp-Q9w8e7", true},            // an earlier brimleague's, in the filebox
        {box, ".tmp-Q9w8e", false},
        {box, "00000001.pkt", false},
        {box, "brl-m1-9.blg", false},
    };
    for (const Case& c : cases) e2e::WriteFile(c.dir + "/" + c.name, "x");
    fs::create_directories(".brimleague-dir123");  // not a regular file
    EXPECT_EQ(league::Export(m1.cfg, {5000, 0}).size(), 1u);
    for (const Case& c : cases)
        EXPECT_EQ(e2e::FileThere(c.dir + "/" + c.name), !c.swept) << c.dir << "/" << c.name;
    EXPECT_TRUE(fs::is_directory(".brimleague-dir123"));
    const std::string log = e2e::ReadFile(league::ACTIVITY_LOG);
    EXPECT_NE(log.find("removed 2 temporary files an interrupted brimleague left in the door directory"),
              std::string::npos) << log;
    EXPECT_NE(log.find("removed 1 temporary file an interrupted brimleague left in " + box + "\n"),
              std::string::npos) << log;
    // Import sweeps too.
    e2e::WriteFile(".brimleague-q1w2e3", "x");
    league::Import(m1.cfg, 5000);
    EXPECT_FALSE(e2e::FileThere(".brimleague-q1w2e3"));
}

// The packet's temporary file is made outside the filebox and renamed in:
// the filebox never holds anything but whole packets.
TEST_F(LeagueFiles, PacketsAreMadeOutsideTheFileboxOnItsFileSystem) {
    Enter(m1);
    EXPECT_EQ(league::StagingDirFor(m1.cfg.outbound), ".");
    // A filebox on another file system than the door directory: a
    // directory of the tool's own beside it.
    struct stat door, shm;
    if (::stat(m1.dir.c_str(), &door) != 0 || ::stat("/dev/shm", &shm) != 0 ||
        door.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no writable /dev/shm on another file system than " << m1.dir;
    const std::string spool = "/dev/shm/brimleague-test-" + std::to_string(::getpid());
    fs::remove_all(spool);
    fs::create_directories(spool + "/tohub");
    m1.cfg.outbound = spool + "/tohub";
    EXPECT_EQ(league::StagingDirFor(m1.cfg.outbound), spool + "/.brimleague-tmp");
    // Nothing is created in the filebox: the packet only moves in.
    int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, m1.cfg.outbound.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    league::Export(m1.cfg, {5000, 0});
    alignas(inotify_event) char buf[4096];
    ssize_t n = ::read(watch, buf, sizeof buf);
    ::close(watch);
    ASSERT_GT(n, 0);
    auto* ev = reinterpret_cast<inotify_event*>(buf);
    EXPECT_EQ(ev->mask & (IN_CREATE | IN_MOVED_TO), static_cast<uint32_t>(IN_MOVED_TO)) << ev->name;
    EXPECT_EQ(std::string(ev->name), "brl-m1-1.blg");
    EXPECT_EQ(static_cast<size_t>(n), sizeof(inotify_event) + ev->len);
    EXPECT_EQ(Names(spool + "/tohub"), std::vector<std::string>{"brl-m1-1.blg"});
    EXPECT_TRUE(fs::is_empty(spool + "/.brimleague-tmp"));
    // What a run killed there leaves is swept by the next.
    e2e::WriteFile(spool + "/.brimleague-tmp/.brimleague-k1l2m3", "half");
    league::Export(m1.cfg, {5001, 0});
    EXPECT_TRUE(fs::is_empty(spool + "/.brimleague-tmp"));
    EXPECT_EQ(Names(spool + "/tohub"), (std::vector<std::string>{"brl-m1-1.blg", "brl-m1-2.blg"}));
    fs::remove_all(spool);
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// The league's files are replaced as the door's are: through a link, which
// stays, an old file keeping its permission bits; a new one takes the mode
// asked for.
TEST(LeagueReplace, FollowsALinkAndKeepsThePermissions) {
    e2e::ScratchDir dir;
    const std::string shared = dir / "shared.txt", link = dir / "standings.txt";
    e2e::WriteFile(shared, "old");
    ::chmod(shared.c_str(), 0640);
    fs::create_symlink(shared, link);
    league::ReplaceFile(link, "new");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(e2e::ReadFile(shared), "new");
    EXPECT_EQ(ModeOf(shared), 0640u);
    const std::string key = dir / "new.key";
    league::ReplaceFile(key, "secret", 0600);
    EXPECT_EQ(ModeOf(key), 0600u);
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"new.key", "shared.txt", "standings.txt"}));
}

// The sweep takes the replacement's temporaries whose process is gone, and
// leaves those of a process still running.
TEST(LeagueReplace, SweepsTheLeftoversOfTheSharedReplacement) {
    e2e::ScratchDir dir;
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string stale = dir / (".state.txt." + std::to_string(child) + ".0.tmp");
    const std::string live = dir / (".state.txt." + std::to_string(::getpid()) + ".0.tmp");
    e2e::WriteFile(stale, "half");
    e2e::WriteFile(live, "in use");
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::minutes(10));
    EXPECT_EQ(league::SweepTemporaries(dir.Path()), 1);
    EXPECT_FALSE(e2e::FileThere(stale));
    EXPECT_TRUE(e2e::FileThere(live));
}

TEST(LeagueQuestions, LineFiveOfTheDoorsConfigurationByTheDoorsRule) {
    e2e::ScratchDir dir;
    const std::string path = dir / "brimval.cfg";
    EXPECT_EQ(league::BoardQuestions(path), 20);  // no file
    struct Case {
        std::string line5;
        int questions;
    } cases[] = {
        {"25", 25}, {"  7  ", 7}, {"", 20}, {"0", 20}, {"-3", 20}, {"ten", 20},
        {"12 a day", 12}, {"2.5", 2}, {"3.5", 4}, {"1000", 1000}, {"+40", 40},
    };
    for (const Case& c : cases) {
        e2e::WriteFile(path, "C:\\DOOR.SYS\r\nMy BBS\r\nJohn\r\nSmith\r\n" + c.line5 + "\r\n");
        EXPECT_EQ(league::BoardQuestions(path), c.questions) << c.line5;
    }
    e2e::WriteFile(path, "a\nb\nc\nd\n");  // no line 5
    EXPECT_EQ(league::BoardQuestions(path), 20);
    e2e::WriteFile(path, "a\nb\nc\nd\n 1001 \n");
    try {
        league::BoardQuestions(path);
        ADD_FAILURE() << "1001 taken";
    } catch (const league::LeagueError& e) {
        EXPECT_EQ(std::string(e.what()),
                  path + " line 5: \"1001\" questions a game is more than a league takes (1 to 1000)");
    }
}

// The member's packet names its questions a game; a score of the league log
// that no such game gives (from a day of more questions) is left out with a
// log line, so the hub takes the rest.
TEST_F(LeagueFiles, TheExportNamesTheBoardsQuestionsAndLeavesOutWhatNoGameGives) {
    Enter(m1);
    e2e::WriteFile("brimval.cfg", "DOOR.SYS\r\nMember One\r\nAnn\r\nLee\r\n5\r\n");
    e2e::WriteFile(league::GAMES_LOG, league::GameLine("Ann", 15000, "01-02-2026") +
                                          league::GameLine("Bo", 15001, "01-02-2026") +
                                          league::GameLine("Cy", 40000, "01-03-2026") +
                                          league::GameLine("Cy", 9000, "01-04-2026"));
    std::vector<std::string> written = league::Export(m1.cfg, {5000, 0});
    ASSERT_EQ(written.size(), 1u);
    league::ReadResult r;
    ASSERT_EQ(league::ReadPacket(e2e::ReadFile(written[0]), r), std::nullopt);
    EXPECT_EQ(r.packet.questions, 5);
    ASSERT_EQ(r.packet.entries.size(), 2u);
    EXPECT_EQ(r.packet.entries[0].name, "Ann");
    EXPECT_EQ(r.packet.entries[1].name, "Cy");
    EXPECT_EQ(r.packet.entries[1].score, 9000);
    const std::string log = e2e::ReadFile(league::ACTIVITY_LOG);
    EXPECT_NE(log.find("left out Bo's 15001 of 01-02-2026: more than a game of 5 questions gives (15000)"),
              std::string::npos) << log;
    EXPECT_NE(log.find("left out Cy's 40000 of 01-03-2026"), std::string::npos);
    // More questions a game than a league takes: no packet, no number.
    e2e::WriteFile("brimval.cfg", "DOOR.SYS\r\nMember One\r\nAnn\r\nLee\r\n5000\r\n");
    EXPECT_THROW(league::Export(m1.cfg, {5001, 0}), league::LeagueError);
    EXPECT_EQ(e2e::ReadFile(league::SEQUENCE_FILE), "1\n");
}

TEST_F(LeagueFiles, ASequenceFileAtTheLastNumberIsNotWrapped) {
    Enter(m1);
    e2e::WriteFile(league::SEQUENCE_FILE, "18446744073709551615\n");
    EXPECT_THROW(league::Export(m1.cfg, {5000, 0}), league::LeagueError);
    EXPECT_TRUE(fs::is_empty(m1.cfg.outbound));
    EXPECT_EQ(e2e::ReadFile(league::SEQUENCE_FILE), "18446744073709551615\n");
}

// Problems found after reading the configuration name its line and value.
TEST_F(LeagueFiles, ProblemsWithASettingNameItsLine) {
    Enter(m1);
    league::Config cfg = league::LoadConfig("brimleague.cfg");
    cfg.key = m1.cfg.key;
    fs::remove_all(m1.dir + "/out");
    try {
        league::Export(cfg, {5000, 0});
        ADD_FAILURE();
    } catch (const league::LeagueError& e) {
        EXPECT_EQ(std::string(e.what()), "brimleague.cfg line 4: outbound " + m1.dir + "/out: no such directory");
    }
    fs::remove_all(m1.dir + "/in");
    try {
        league::Import(cfg, 5000);
        ADD_FAILURE();
    } catch (const league::LeagueError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("brimleague.cfg line 5: inbound " + m1.dir + "/in: cannot read", 0), 0u)
            << e.what();
    }
    cfg.hubKey = m1.dir + "/none.pub";
    try {
        league::Import(cfg, 5000);
        ADD_FAILURE();
    } catch (const league::LeagueError& e) {
        EXPECT_EQ(std::string(e.what()), "brimleague.cfg line 6: hubkey " + m1.dir + "/none.pub: missing file: " + m1.dir + "/none.pub");
    }
}

}  // namespace
}  // namespace leaguetest
