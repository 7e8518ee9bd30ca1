// The installer run as a sysop runs it: on a terminal (read back through an
// independent emulator), or with the answers piped in.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <tuple>
#include <fstream>
#include <sstream>
#include <string>

#include "support/Programs.h"
#include "support/PtyDoor.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class Installer : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/instbrim-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override {
        chmod(dir.c_str(), 0755);
        fs::remove_all(dir);
    }

    std::unique_ptr<e2e::PtyDoor> Start() {
        e2e::DoorRun run;
        run.program = "instbrim";
        run.workDir = dir.string();
        run.line = e2e::CallerLine::None;
        run.sysopTerminal = true;
        run.env["TERM"] = "xterm";
        return std::make_unique<e2e::PtyDoor>(run);
    }

    // Pipes answers into instbrim and gives its exit code.
    int Piped(const std::string& answers, std::string* err = nullptr) {
        std::ofstream(dir / "answers.txt", std::ios::binary) << answers;
        std::string cmd = "cd " + dir.string() + " && " + e2e::ProgramCommand("instbrim") +
                          " <answers.txt >out.txt 2>err.txt";
        int status = std::system(cmd.c_str());
        if (err) *err = Slurp(dir / "err.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::path dir;
};

}  // namespace

TEST_F(Installer, DrawsTheFormAndWritesDefaultsOnEnter) {
    auto door = Start();
    ASSERT_TRUE(door->WaitForSysopText("Number of questions per day")) << door->Dump();
    VtScreen& s = door->SysopScreen();
    struct Place {
        int row, column;
        const char* text;
        int fore;
    } places[] = {
        {5, 1, "Brimvale Trivia Install Program:", 9},
        {7, 40, "eg. /bbs/node1/DOOR.SYS", 15},
        {8, 1, "Enter Full Path to your Door.sys File:", 11},
        {10, 1, "Enter your BBS Name:", 11},
        {12, 1, "Enter Sysop's FIRST Name:", 11},
        {14, 1, "Enter Sysop's LAST Name:", 11},
        {16, 1, "Number of questions per day", 11},
    };
    for (const Place& p : places) {
        std::string row = s.RowText(p.row);
        EXPECT_EQ(row.substr(p.column - 1, std::strlen(p.text)), p.text) << "row " << p.row;
        EXPECT_EQ(s.Fore(p.row, p.column), p.fore) << "row " << p.row;
    }
    // The blue entry bars, and the visible default on the last one.
    for (auto [row, column, width] : {std::tuple{8, 40, 33}, {10, 22, 33}, {12, 27, 33},
                                      {14, 26, 33}, {16, 70, 3}}) {
        for (int c = column; c < column + width; ++c) EXPECT_EQ(s.Back(row, c), 1) << row << "," << c;
    }
    EXPECT_EQ(s.RowText(16).substr(69, 2), "20");
    EXPECT_EQ(s.Fore(16, 70), 15);
    // The cursor waits on the first bar.
    EXPECT_EQ(s.CursorRow(), 8);
    EXPECT_EQ(s.CursorColumn(), 40);

    for (int i = 0; i < 5; ++i) door->SysopType("\r");
    ASSERT_TRUE(door->WaitForExit()) << door->Dump();
    EXPECT_EQ(door->ExitCode(), 0);
    EXPECT_EQ(Slurp(dir / "brimval.cfg"), "\r\n\r\n\r\n\r\n20\r\n");
    EXPECT_NE(s.RowText(18).find("Thank You.  Information has been saved to brimval.cfg!"),
              std::string::npos);
    EXPECT_NE(
        s.RowText(19).find("Make sure to read the README and man instbrim for Operation Instructions!"),
        std::string::npos);
}

TEST_F(Installer, TrimsAnswersAndRefusesACommaOutsideQuotes) {
    auto door = Start();
    ASSERT_TRUE(door->WaitForSysopText("Number of questions per day")) << door->Dump();
    door->SysopType("   /bbs/node1/DOOR.SYS   \r");
    door->SysopType("My, BBS\r");
    ASSERT_TRUE(door->WaitForSysopText("Redo from start")) << door->Dump();
    // Asked again on the same bar, typed in bright white on blue.
    door->SysopType("\"My, BBS\"");
    // The echo may come in pieces: wait for all of it.
    for (int i = 0; i < 100 && door->SysopScreen().RowText(10).substr(21, 9) != "\"My, BBS\""; ++i)
        door->Pump(50);
    EXPECT_EQ(door->SysopScreen().RowText(10).substr(21, 9), "\"My, BBS\"");
    EXPECT_EQ(door->SysopScreen().Fore(10, 22), 15);
    EXPECT_EQ(door->SysopScreen().Back(10, 22), 1);
    door->SysopType("\r Jane \rDoe\r15\r");
    ASSERT_TRUE(door->WaitForExit()) << door->Dump();
    EXPECT_EQ(door->ExitCode(), 0);
    EXPECT_EQ(Slurp(dir / "brimval.cfg"), "/bbs/node1/DOOR.SYS\r\nMy, BBS\r\nJane\r\nDoe\r\n15\r\n");
}

TEST_F(Installer, PipedAnswersGiveTheSameFileAndReplaceAnOldOne) {
    std::ofstream(dir / "brimval.cfg", std::ios::binary) << "OLD\r\nOLD\r\nOLD\r\nOLD\r\n5\r\n";
    std::string err;
    EXPECT_EQ(Piped("   /bbs/node1/DOOR.SYS   \n\"My, BBS\"\n Jane \nDoe\n15\n", &err), 0);
    EXPECT_TRUE(err.empty()) << err;
    EXPECT_EQ(Slurp(dir / "brimval.cfg"), "/bbs/node1/DOOR.SYS\r\nMy, BBS\r\nJane\r\nDoe\r\n15\r\n");
    EXPECT_TRUE(Slurp(dir / "out.txt").empty()) << "piped runs draw nothing";
    EXPECT_EQ(Piped("\n\n\n\n\n"), 0);
    EXPECT_EQ(Slurp(dir / "brimval.cfg"), "\r\n\r\n\r\n\r\n20\r\n");
}

// Piped answers are one per question: a refused one ends the run with a
// failure and writes nothing, where asking again would have given each
// later answer to the question before it.
TEST_F(Installer, PipedRefusedAnswerEndsWithoutWriting) {
    const std::string old = "OLD\r\nOLD\r\nOLD\r\nOLD\r\n5\r\n";
    std::ofstream(dir / "brimval.cfg", std::ios::binary) << old;
    std::string err;
    EXPECT_NE(Piped("/bbs/node1/DOOR.SYS\nMy, BBS\nJane\nDoe\n15\n", &err), 0);
    EXPECT_NE(err.find("\"My, BBS\": Redo from start"), std::string::npos) << err;
    EXPECT_EQ(Slurp(dir / "brimval.cfg"), old);
    fs::remove(dir / "brimval.cfg");
    EXPECT_NE(Piped("/bbs/node1/DOOR.SYS\nMy BBS\n\"Jane\", Ann\nDoe\n15\n", &err), 0);
    EXPECT_FALSE(fs::exists(dir / "brimval.cfg"));
}

// Quotes that belong to an answer are written with it.
TEST_F(Installer, QuotesInsideAnAnswerAreKept) {
    EXPECT_EQ(Piped("/bbs/node1/DOOR.SYS\nThe \"Night Owl\" BBS\n\"Jo \"JJ\" Ann\"\nDoe\n15\n"), 0);
    EXPECT_EQ(Slurp(dir / "brimval.cfg"),
              "/bbs/node1/DOOR.SYS\r\nThe \"Night Owl\" BBS\r\nJo \"JJ\" Ann\r\nDoe\r\n15\r\n");
}

TEST_F(Installer, AWriteFailureSaysSoAndLeavesTheOldFile) {
    std::string old = "OLD\r\nOLD\r\nOLD\r\nOLD\r\n5\r\n";
    std::ofstream(dir / "brimval.cfg", std::ios::binary) << old;
    std::ofstream(dir / "answers.txt") << "a\nb\nc\nd\n9\n";
    std::string err;
    int code;
    if (geteuid() == 0) {
        // Root writes anywhere; a file-size limit makes the write fail instead.
        // Its messages go through a pipe, which the limit does not touch.
        std::string cmd = "cd " + dir.string() + " && { (ulimit -f 0; exec " + e2e::ProgramCommand("instbrim") +
                          " <answers.txt 2>&1 >/dev/null); echo $? >code.txt; } | cat >err.txt";
        std::system(("bash -c '" + cmd + "'").c_str());
        code = std::stoi(Slurp(dir / "code.txt"));
        err = Slurp(dir / "err.txt");
    } else {
        chmod(dir.c_str(), 0555);
        code = Piped("a\nb\nc\nd\n9\n", &err);
        chmod(dir.c_str(), 0755);
    }
    EXPECT_NE(code, 0);
    EXPECT_NE(err.find("brimval.cfg"), std::string::npos) << err;
    EXPECT_EQ(Slurp(dir / "brimval.cfg"), old);
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_NE(e.path().filename().string().rfind(".tmp", 0), 0u) << e.path();
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
}

namespace {

// A process id no process has now: a child's, once it has ended.
pid_t GonePid() {
    pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// A temporary file a killed run left, dated minutes back.
fs::path Leftover(const fs::path& dir, const std::string& file) {
    fs::path p = dir / ("." + file + "." + std::to_string(GonePid()) + ".0.tmp");
    std::ofstream(p, std::ios::binary) << "half";
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::minutes(10));
    return p;
}

}  // namespace

// The configuration a link in the door directory names is written through
// the link, which stays; an old file keeps its permission bits.
TEST_F(Installer, FollowsALinkAndKeepsThePermissions) {
    fs::create_directory(dir / "shared");
    std::ofstream(dir / "shared" / "brimval.cfg", std::ios::binary) << "OLD\r\nOLD\r\nOLD\r\nOLD\r\n5\r\n";
    chmod((dir / "shared" / "brimval.cfg").c_str(), 0640);
    fs::create_symlink("shared/brimval.cfg", dir / "brimval.cfg");
    EXPECT_EQ(Piped("a\nb\nc\nd\n9\n"), 0);
    EXPECT_TRUE(fs::is_symlink(dir / "brimval.cfg"));
    EXPECT_EQ(Slurp(dir / "shared" / "brimval.cfg"), "a\r\nb\r\nc\r\nd\r\n9\r\n");
    struct stat st;
    ASSERT_EQ(stat((dir / "shared" / "brimval.cfg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    for (const auto& e : fs::directory_iterator(dir / "shared"))
        EXPECT_EQ(e.path().filename(), "brimval.cfg");
}

// A new configuration is 0644 whatever the umask, as before.
TEST_F(Installer, ANewFileIsReadableByAll) {
    std::ofstream(dir / "answers.txt") << "a\nb\nc\nd\n9\n";
    std::string cmd = "cd " + dir.string() + " && umask 077 && " + e2e::ProgramCommand("instbrim") +
          " <answers.txt >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    struct stat st;
    ASSERT_EQ(stat((dir / "brimval.cfg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// What a killed run left beside the configuration is swept; another
// program's temporary whose process still runs is not.
TEST_F(Installer, SweepsTheLeftoversOfAKilledRun) {
    fs::path stale = Leftover(dir, "brimval.cfg");
    fs::path live = dir / (".other." + std::to_string(getpid()) + ".0.tmp");
    std::ofstream(live, std::ios::binary) << "in use";
    EXPECT_EQ(Piped("a\nb\nc\nd\n9\n"), 0);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live));
}

namespace {

// The row at or below `from` that holds `text`; 0 when none does.
int RowWith(VtScreen& s, const std::string& text, int from) {
    for (int row = from; row <= s.Rows(); ++row)
        if (s.RowText(row).find(text) != std::string::npos) return row;
    return 0;
}

}  // namespace

// After its closing lines the installer runs the door's own check of the
// directory (brimval --check brimval.cfg, the brimval beside it) and shows
// what it found below them; its own status stays the write's.
TEST_F(Installer, ShowsTheDoorsCheckBelowItsClosingLines) {
    for (const auto& e : fs::directory_iterator(fs::path(BRIM_BIN_DIR) / ".." / "doordir"))
        if (e.path().filename() != "brimval.cfg") fs::copy_file(e.path(), dir / e.path().filename());
    for (bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "a screen missing" : "a ready directory");
        if (broken) fs::remove(dir / "open.ans");
        auto door = Start();
        ASSERT_TRUE(door->WaitForSysopText("Number of questions per day")) << door->Dump();
        door->SysopType("DOOR.SYS\rNight Owl BBS\rJane\rDoe\r\r");
        ASSERT_TRUE(door->WaitForExit()) << door->Dump();
        EXPECT_EQ(door->ExitCode(), 0) << "the write went well, whatever the check found";
        VtScreen& s = door->SysopScreen();
        EXPECT_NE(s.RowText(18).find("Thank You.  Information has been saved to brimval.cfg!"),
                  std::string::npos);
        EXPECT_NE(s.RowText(19).find("Make sure to read the README"), std::string::npos);
        const int header = RowWith(s, "Checking the door directory: brimval --check brimval.cfg", 20);
        EXPECT_GT(header, 19) << door->Dump();
        if (broken) {
            EXPECT_GT(RowWith(s, "screen open.ans is missing", header), header) << door->Dump();
            EXPECT_GT(RowWith(s, "brimval --check: 1 problem in " + dir.string(), header), header)
                << door->Dump();
        } else {
            EXPECT_GT(RowWith(s, "brimval --check: all is well in " + dir.string(), header), header)
                << door->Dump();
        }
    }
}

TEST_F(Installer, SaysSoWhenNoBrimvalIsBesideIt) {
    const fs::path alone = dir / "bin";
    fs::create_directory(alone);
    fs::copy_file(fs::path(e2e::ProgramDir()) / "instbrim", alone / "instbrim");
    const char* was = std::getenv("BRIM_PROGRAM_DIR");
    const std::string previous = was ? was : "";
    ::setenv("BRIM_PROGRAM_DIR", alone.c_str(), 1);
    auto door = Start();
    if (previous.empty()) ::unsetenv("BRIM_PROGRAM_DIR");
    else ::setenv("BRIM_PROGRAM_DIR", previous.c_str(), 1);
    ASSERT_TRUE(door->WaitForSysopText("Number of questions per day")) << door->Dump();
    door->SysopType("\r\r\r\r\r");
    ASSERT_TRUE(door->WaitForExit()) << door->Dump();
    EXPECT_EQ(door->ExitCode(), 0);
    VtScreen& s = door->SysopScreen();
    EXPECT_GT(RowWith(s, (alone / "brimval").string() + " is not there", 20), 19) << door->Dump();
}
