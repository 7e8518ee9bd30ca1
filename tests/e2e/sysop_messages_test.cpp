// What the sysop is told outside the screen: one plain line on standard
// error for every fatal start-up problem and for a sysop's terminal the door
// cannot use (where hosts log a native door's messages), never on the
// caller's line; and --help of every program, which touches no file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/E2eFiles.h"
#include "support/E2eSysop.h"
#include "support/Programs.h"
#include "support/PtyDoor.h"

namespace {

namespace fs = std::filesystem;

enum class Problem {
    MissingConfig,
    UnknownDropFile,
    UnreadableDropFile,
    DumbTerm,
    UnknownTerm,
    SmallTerminal,
    NoCursesLibrary
};

struct MessageCase {
    const char* name;
    Problem setup;
    const char* said;       // on standard error
    const char* logged;     // in ZUDEZU.ERR, or null
    bool fatal;
};

class SysopMessages : public ::testing::TestWithParam<MessageCase> {
protected:
    void SetUp() override {
        e2e::MakeQuestionBank(dir.Path());
        e2e::MakeScreens(dir.Path());
        e2e::MakeConfig(dir.Path(), dir / "DOOR.SYS", "Night Owl BBS", 1);
        e2e::WriteFile(dir / "DOOR.SYS", e2e::CrLfLines(e2e::DoorSysLines()));
    }

    e2e::DoorRun Prepare(Problem setup) {
        e2e::DoorRun run;
        run.workDir = dir.Path();
        run.args = {"brimval.cfg"};
        run.fakeTime = "@2026-12-22 10:00:00 x20";
        switch (setup) {
            case Problem::MissingConfig: run.args = {"nosuch.cfg"}; break;
            case Problem::UnknownDropFile: e2e::MakeConfig(dir.Path(), dir / "CHAIN.TXT"); break;
            case Problem::UnreadableDropFile:
                fs::remove(dir / "DOOR.SYS");
                fs::create_directory(dir / "DOOR.SYS");
                break;
            case Problem::DumbTerm:
                run.sysopTerminal = true;
                run.env["TERM"] = "dumb";
                break;
            case Problem::UnknownTerm:
                run.sysopTerminal = true;
                run.env["TERM"] = "no-such-terminal";
                break;
            case Problem::SmallTerminal:
                run.sysopTerminal = true;
                run.sysopRows = 24;
                break;
            case Problem::NoCursesLibrary:
                // The library the sysop's terminal loads, found first and broken.
                run.sysopTerminal = true;
                fs::create_directory(dir / "lib");
                e2e::WriteFile(dir / "lib/libncursesw.so.6", "not a library\n");
                run.env["LD_LIBRARY_PATH"] = dir / "lib";
                break;
        }
        return run;
    }

    e2e::ScratchDir dir;
};

// With standard error a log file, as hosts keep it: the line is there, and
// the error log has its line.
TEST_P(SysopMessages, SaidOnStandardError) {
    const MessageCase& m = GetParam();
    e2e::DoorRun run = Prepare(m.setup);
    e2e::PtyDoor door(run);
    if (!m.fatal) {
        // The door goes on: the caller gets the game's opening.
        ASSERT_TRUE(door.WaitForText("Press (ENTER) to Continue")) << door.Dump();
        door.Signal(SIGTERM);
    }
    ASSERT_TRUE(door.WaitForExit(10000)) << door.Dump();
    EXPECT_EQ(door.ExitCode(), 0);
    const std::string said = door.ErrorOutput();
    EXPECT_EQ(said.rfind("brimval: ", 0), 0u) << said;
    EXPECT_NE(said.find(m.said), std::string::npos) << said;
    if (m.logged) {
        const std::string log = e2e::ReadFile(dir / "ZUDEZU.ERR");
        EXPECT_NE(log.find(m.logged), std::string::npos) << log;
    }
    EXPECT_EQ(door.CallerBytes().find("brimval:"), std::string::npos);
}

// Under a host that runs the door on the caller's pty, standard error is
// that pty: the same problems reach the caller not at all.
TEST_P(SysopMessages, NeverOnTheCallersLine) {
    const MessageCase& m = GetParam();
    e2e::DoorRun run = Prepare(m.setup);
    run.line = e2e::CallerLine::Stdio;
    run.args.push_back("/FD");
    run.errorOnCallerLine = true;
    e2e::PtyDoor door(run);
    if (!m.fatal) {
        ASSERT_TRUE(door.WaitForText("Press (ENTER) to Continue")) << door.Dump();
        door.Signal(SIGTERM);
    }
    ASSERT_TRUE(door.WaitForExit(10000)) << door.Dump();
    const std::string wire = door.CallerBytes();
    EXPECT_EQ(wire.find("brimval:"), std::string::npos) << wire;
    EXPECT_EQ(wire.find(m.said), std::string::npos) << wire;
    if (m.logged) {
        const std::string log = e2e::ReadFile(dir / "ZUDEZU.ERR");
        EXPECT_NE(log.find(m.logged), std::string::npos) << "the error log still has it: " << log;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Problems, SysopMessages,
    ::testing::Values(
        MessageCase{"MissingConfig", Problem::MissingConfig, "error 53 (File not found)",
                    "ReruDirar: ERROR #  53  in Line 0  ON", true},
        MessageCase{"UnknownDropFile", Problem::UnknownDropFile, "CHAIN.TXT (brimval.cfg line 1) is none of USERS.SYS", nullptr,
                    true},
        MessageCase{"UnreadableDropFile", Problem::UnreadableDropFile, "DOOR.SYS", "ReruDirar: ERROR # ", true},
        MessageCase{"DumbTerm", Problem::DumbTerm, "TERM is dumb", "TERM is dumb", false},
        MessageCase{"UnknownTerm", Problem::UnknownTerm, "unknown terminal type no-such-terminal",
                    "unknown terminal type", false},
        MessageCase{"SmallTerminal", Problem::SmallTerminal, "is 80 x 24; the door's screen needs 80 x 25",
                    "needs 80 x 25", false},
        MessageCase{"NoCursesLibrary", Problem::NoCursesLibrary, "cannot load libncursesw.so.6",
                    "cannot load libncursesw.so.6", false}),
    [](const auto& info) { return std::string(info.param.name); });

// --help of every program: usage on standard output, exit 0, and the door
// directory exactly as it was (brimaint keeps player.dat).
struct Ran {
    int status = -1;
    std::string out;
};

Ran RunProgram(const std::string& program, const std::string& workDir) {
    int p[2];
    if (pipe(p) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(p[1], 1);
        close(p[0]);
        close(p[1]);
        if (chdir(workDir.c_str()) != 0) _exit(126);
        std::vector<std::string> words = e2e::ProgramArgv(program);
        words.push_back("--help");
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(p[1]);
    Ran r;
    char buf[4096];
    for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) r.out.append(buf, static_cast<size_t>(n));
    close(p[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return r;
}

std::map<std::string, std::string> Snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        files[entry.path().string()] = entry.is_regular_file() ? e2e::ReadFile(entry.path().string()) : "<dir>";
    return files;
}

TEST(Help, EveryProgramPrintsUsageAndTouchesNothing) {
    e2e::ScratchDir dir;
    e2e::MakeQuestionBank(dir.Path());
    e2e::MakeScreens(dir.Path());
    e2e::MakeConfig(dir.Path(), dir / "DOOR.SYS");
    e2e::WriteFile(dir / "DOOR.SYS", e2e::CrLfLines(e2e::DoorSysLines()));
    e2e::WriteFile(dir / "player.dat", "\"12-22-2026\"\r\n\"John Smith\"\r\n");
    e2e::WriteFile(dir / "brimleague.cfg", "board m1\nname One\nhub hub\noutbound out\ninbound in\nhubkey hub.pub\n");
    const auto before = Snapshot(dir.Path());
    for (const char* program : {"brimval", "instbrim", "brimaint", "brimbank", "brimleague", "brimwatch"}) {
        SCOPED_TRACE(program);
        Ran r = RunProgram(program, dir.Path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind("Usage: " + std::string(program), 0), 0u) << r.out;
        EXPECT_NE(r.out.find("--help"), std::string::npos) << r.out;
        EXPECT_EQ(Snapshot(dir.Path()), before) << "a file was created, changed or deleted";
    }
}

}  // namespace
