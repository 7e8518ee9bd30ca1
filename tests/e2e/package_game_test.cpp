// The Debian package as a sysop gets it: unpacked into a tree (dpkg -x), its
// own programs set up a copy of its door directory and play a local game in
// it. Runs when BRIM_PACKAGE_ROOT names the unpacked tree and
// BRIM_PROGRAM_DIR its /usr/games (scripts/package.sh sets both).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/E2eFiles.h"
#include "support/Programs.h"
#include "support/PtyDoor.h"

namespace {

namespace fs = std::filesystem;
using e2e::PtyDoor;

const char* const Prompt = "Press (ENTER) to Continue";

struct BankQuestion {
    std::string text, answers[3];
    char right = 0;
};

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The readable source the package ships beside its door directory.
std::vector<BankQuestion> ReadSource(const std::string& path) {
    std::vector<BankQuestion> bank;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Q: ", 0) == 0) bank.push_back({Trim(line.substr(3)), {}, 0});
        if (bank.empty()) continue;
        for (int i = 0; i < 3; ++i)
            if (line.rfind(std::string(1, static_cast<char>('A' + i)) + ": ", 0) == 0)
                bank.back().answers[i] = Trim(line.substr(3));
        if (line.rfind("Right: ", 0) == 0) bank.back().right = line[7];
    }
    return bank;
}

// A program of the package started from /bin/sh in dir; its exit status.
int RunTool(const std::string& dir, const std::string& commandLine) {
    int status = std::system(("cd " + dir + " && " + commandLine).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PackageGame : public ::testing::Test {
protected:
    void SetUp() override {
        const char* root = std::getenv("BRIM_PACKAGE_ROOT");
        if (!root || !*root) GTEST_SKIP() << "no unpacked package (BRIM_PACKAGE_ROOT)";
        if (e2e::FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
        root_ = root;
        // The door directory template, copied where a BBS keeps its doors.
        fs::copy(root_ + "/usr/share/brimvale/door", dir.Path(), fs::copy_options::recursive);
    }

    bool WaitUntil(PtyDoor& door, const std::function<bool()>& done, int ms = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline || !door.Running()) return done();
            door.Pump(50);
        }
        return true;
    }
    std::string Row(PtyDoor& door, int row) { return Trim(door.SysopScreen().TrimmedRow(row)); }
    void Continue(PtyDoor& door) {
        ASSERT_TRUE(WaitUntil(door, [&] { return Row(door, 23).find(Prompt) != std::string::npos; }))
            << door.Dump();
        door.SysopType("\r");
    }

    std::string root_;
    e2e::ScratchDir dir;
};

TEST_F(PackageGame, InstallPlayAndResetWithTheUnpackedFiles) {
    for (const char* file : {"usr/games/brimval", "usr/games/instbrim", "usr/games/brimaint",
                             "usr/games/brimbank", "usr/games/brimleague", "usr/games/brimwatch",
                             "usr/share/man/man6/brimval.6.gz", "usr/share/man/man6/brimleague.6.gz",
                             "usr/share/man/man6/instbrim.6.gz", "usr/share/man/man6/brimaint.6.gz",
                             "usr/share/man/man6/brimbank.6.gz", "usr/share/man/man6/brimwatch.6.gz",
                             "usr/share/doc/brimvale/copyright"})
        EXPECT_TRUE(fs::exists(root_ + "/" + file)) << file;

    // The installer, answers piped in: two questions a day.
    e2e::WriteFile(dir / "answers.txt", "/bbs/node1/DOOR.SYS\nPackage BBS\nJane\nDoe\n2\n");
    ASSERT_EQ(RunTool(dir.Path(), e2e::ProgramCommand("instbrim") + " <answers.txt >/dev/null"), 0);
    EXPECT_EQ(e2e::ReadFile(dir / "brimval.cfg"),
              e2e::CrLfLines({"/bbs/node1/DOOR.SYS", "Package BBS", "Jane", "Doe", "2"}));
    // The shipped bank passes the bank tool's check.
    ASSERT_EQ(RunTool(dir.Path(), e2e::ProgramCommand("brimbank") + " check . >check.txt 2>&1"), 0)
        << e2e::ReadFile(dir / "check.txt");

    const std::vector<BankQuestion> bank = ReadSource(root_ + "/usr/share/brimvale/questions.txt");
    ASSERT_EQ(bank.size(), 300u);

    e2e::DoorRun run;
    run.args = {"LOCAL"};
    run.workDir = dir.Path();
    run.line = e2e::CallerLine::None;
    run.sysopTerminal = true;
    run.fakeTime = "+0 x10";  // the door's pauses pass ten times faster
    PtyDoor door(run);
    ASSERT_TRUE(door.WaitForSysopText("Running on: Local")) << door.Dump();
    Continue(door);
    Continue(door);  // the rules

    // The first question answered right, the second wrong, each found in
    // the shipped source by its text on the board.
    const bool answerRight[] = {true, false};
    std::string previous;
    for (int q = 0; q < 2; ++q) {
        SCOPED_TRACE(q + 1);
        const BankQuestion* asked = nullptr;
        ASSERT_TRUE(WaitUntil(door, [&] {
            if (Row(door, 13).find("Enter Choice") == std::string::npos || Row(door, 7) == previous)
                return false;
            for (const BankQuestion& b : bank)
                if (b.text == Row(door, 7)) asked = &b;
            // The board stays between questions: the new one is there when
            // its third answer is, drawn last.
            return asked && Row(door, 11).find(asked->answers[2]) != std::string::npos;
        })) << door.Dump();
        previous = Row(door, 7);
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(Row(door, 9 + i).find(asked->answers[i]), std::string::npos) << door.Dump();
        char wrong = asked->right == 'A' ? 'B' : 'A';
        door.SysopType(std::string(1, answerRight[q] ? asked->right : wrong));
        ASSERT_TRUE(door.WaitForSysopText(answerRight[q] ? "That's Right!" : "Sorry, that's Wrong!"))
            << door.Dump();
        Continue(door);
    }
    ASSERT_TRUE(door.WaitForSysopText("Sorry, you're out of questions for today!")) << door.Dump();
    Continue(door);
    ASSERT_TRUE(door.WaitForSysopText("Would you like to see the Top Ten List? [Y/n]")) << door.Dump();
    door.SysopType("y");
    ASSERT_TRUE(door.WaitForSysopText("Brimvale Trivia Top Ten Scores")) << door.Dump();
    ASSERT_TRUE(door.WaitForSysopText(" 1. Sysop")) << door.Dump();
    Continue(door);
    ASSERT_TRUE(door.WaitForExit()) << door.Dump();
    EXPECT_EQ(door.ExitCode(), 0);
    EXPECT_FALSE(e2e::FileThere(dir / "ZUDEZU.ERR")) << e2e::ReadFile(dir / "ZUDEZU.ERR");
    EXPECT_NE(e2e::ReadFile(dir / "player.dat").find("\"SysOp\"\r\n"), std::string::npos);
    EXPECT_NE(e2e::ReadFile(dir / "brimval.BLT").find("Sysop"), std::string::npos);

    // The nightly reset lets the sysop play again.
    ASSERT_EQ(RunTool(dir.Path(), e2e::ProgramCommand("brimaint")), 0);
    EXPECT_FALSE(e2e::FileThere(dir / "player.dat"));
}

}  // namespace
