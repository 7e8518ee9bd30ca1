// Each host's recipe from the README, run through that host's own launch
// (support/HostLaunch.h: its drop file, descriptors, terminal, working
// directory, environment, its changes to the bytes and its hang-up), one
// row per host and entry kind. The caller, on a CP437 BBS terminal over
// telnet, plays a whole game: nothing stray reaches the screen, the
// farewell arrives, the door keeps the time limit the host's drop file
// gives (as the sysop's brimwatch lists it), the right name is recorded,
// and what the host reads back is as it wrote it. A caller who hangs up is
// let go as each host lets go (its signals, its closed line).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "support/E2eCaller.h"
#include "support/E2eFiles.h"
#include "support/HostLaunch.h"
#include "support/Programs.h"
#include "support/PtyDoor.h"
#include "support/WatcherPty.h"

namespace {

namespace fs = std::filesystem;
using e2e::HostDrop;
using e2e::HostKind;

// The README's recipe lines, as a sysop copies them: the package's program
// and a door directory, which the test replaces by the build's program and
// its own directory. Keep them as the README has them.
namespace recipe {
constexpr const char* Program = "/usr/games/brimval";
constexpr const char* DoorDir = "/path/to/door";
// Synchronet: the external program's command line ("Native", "Standard
// I/O" for the first; neither standard I/O nor a shell for the socket door).
constexpr const char* SynchronetStdio =
    "env RERUDIRAR_IAC=raw /usr/games/brimval brimval.cfg /FD --dropfile %f --node %#";
// With "Binary I/O" also on, Synchronet doubles 255 itself.
constexpr const char* SynchronetBinary =
    "/usr/games/brimval brimval.cfg /FD --dropfile %f --node %#";
constexpr const char* SynchronetSocket =
    "env RERUDIRAR_TELNET=0 /usr/games/brimval brimval.cfg --dropfile %f --node %#";
// WWIV: the chain's command line, STDIO exec mode.
constexpr const char* Wwiv =
    "cd /path/to/door && trap : HUP; RERUDIRAR_IAC=raw /usr/games/brimval brimval.cfg /FD "
    "--dropfile %R --node %N; sleep 1";
// ENiGMA½ abracadabra: cmd, args, cwd (io: stdio; dropFileType DOOR or DOOR32).
const std::vector<std::string> EnigmaArgs = {"brimval.cfg",    "/FD",    "--dropfile",
                                             "{dropFilePath}", "--node", "{node}"};
}  // namespace recipe

std::string Filled(std::string line, const std::string& doorDir) {
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{recipe::Program, e2e::ProgramCommand("brimval")},
          std::pair<std::string, std::string>{recipe::DoorDir, doorDir}})
        for (size_t at; (at = line.find(from)) != std::string::npos;)
            line.replace(at, from.size(), to);
    return line;
}

// ENiGMA's menu entry: `cmd` the program (or a wrapper such as an
// emulator, with the program as its first argument), `args`, `cwd`.
void EnigmaEntry(e2e::HostDoor& host) {
    std::vector<std::string> words = e2e::ProgramArgv("brimval");
    host.command = words.front();
    host.args.assign(words.begin() + 1, words.end());
    host.args.insert(host.args.end(), recipe::EnigmaArgs.begin(), recipe::EnigmaArgs.end());
    host.cwd = host.doorDir;
}

struct LaunchCase {
    const char* name;
    HostKind kind;
    HostDrop drop;
    std::string recorded;   // the name the door records
    int minutes;            // the time limit the door takes from the drop file
    const char* line;       // as brimwatch names the caller's line
    bool binaryIo = false;  // Synchronet's "Binary I/O"
};

void PrintTo(const LaunchCase& c, std::ostream* out) { *out << c.name; }

const std::vector<LaunchCase>& Cases() {
    static const std::vector<LaunchCase> cases = {
        // DOOR.SYS line 10 is the alias (the entry has no "real name" flag).
        {"SynchronetStdioDoorSys", HostKind::SynchronetStdio, HostDrop::DoorSys, "Nightjar", 48,
         "stdio"},
        {"SynchronetStdioDoor32", HostKind::SynchronetStdio, HostDrop::Door32Sys, "Joan Real", 48,
         "stdio"},
        {"SynchronetBinaryDoorSys", HostKind::SynchronetStdio, HostDrop::DoorSys, "Nightjar", 48,
         "stdio", true},
        {"SynchronetSocketDoor32", HostKind::SynchronetSocket, HostDrop::Door32Sys, "Joan Real", 48,
         "socket"},
        {"WwivDoorSys", HostKind::Wwiv, HostDrop::DoorSys, "Joan Real", 48, "stdio"},
        // %E: line 9 in seconds (2880).
        {"WwivDoor32", HostKind::Wwiv, HostDrop::Door32Sys, "Joan Real", 48, "stdio"},
        // ENiGMA's times are fixed: 256 minutes in DOOR.SYS, 546 in door32.sys.
        {"EnigmaDoorSys", HostKind::Enigma, HostDrop::DoorSys, "Joan Real", 256, "stdio"},
        {"EnigmaDoor32", HostKind::Enigma, HostDrop::Door32Sys, "Joan Real", 546, "stdio"},
    };
    return cases;
}

std::vector<std::string> SplitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Every 255 the caller's telnet client gets is doubled (a data byte): the
// hosts' own negotiation is over before a door starts.
::testing::AssertionResult NoTelnetCommand(const std::string& bytes) {
    for (size_t at = 0; (at = bytes.find('\xFF', at)) != std::string::npos; at += 2) {
        if (at + 1 == bytes.size() || bytes[at + 1] != '\xFF')
            return ::testing::AssertionFailure()
                   << "telnet command at byte " << at << ": 255 "
                   << (at + 1 < bytes.size()
                           ? static_cast<int>(static_cast<unsigned char>(bytes[at + 1]))
                           : -1);
    }
    return ::testing::AssertionSuccess();
}

class HostLaunch : public ::testing::TestWithParam<LaunchCase> {
protected:
    void SetUp() override {
        if (e2e::FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
        const LaunchCase& c = GetParam();
        fs::create_directories(doorDir);
        e2e::MakeQuestionBank(doorDir);
        e2e::MakeScreens(doorDir);
        // The opening screen has the PC's character 255 (a no-break space,
        // as drawings have them) between two words.
        const std::string mark = std::string("\x1b[7;20HNO") + '\xFF' + "BREAK";
        e2e::WriteFile(doorDir + "/open.ans", e2e::ReadFile(doorDir + "/open.ans") + mark);
        e2e::MakeConfig(doorDir, "/nowhere/DOOR.SYS", "Night Owl BBS", 1);
        host.kind = c.kind;
        host.drop = c.drop;
        host.bbsDir = bbs / "bbs";
        host.doorDir = doorDir;
        host.node = 3;
        host.logPath = bbs / "host.log";
        fs::create_directories(host.bbsDir);
        switch (c.kind) {
            case HostKind::SynchronetStdio:
                host.binaryIo = c.binaryIo;
                host.command = Filled(
                    c.binaryIo ? recipe::SynchronetBinary : recipe::SynchronetStdio, doorDir);
                break;
            case HostKind::SynchronetSocket:
                host.command = Filled(recipe::SynchronetSocket, doorDir);
                break;
            case HostKind::Wwiv: {
                std::string line = Filled(recipe::Wwiv, doorDir);
                if (c.drop == HostDrop::Door32Sys) line.replace(line.find("%R"), 2, "%E");
                host.command = line;
                break;
            }
            case HostKind::Enigma: EnigmaEntry(host); break;
        }
    }

    std::unique_ptr<e2e::PtyDoor> Start() {
        e2e::DoorRun run = e2e::HostRun(host);
        run.fakeTime = "@2026-12-22 10:00:00";
        return std::make_unique<e2e::PtyDoor>(run);
    }

    // The node's line of brimwatch's list, while the door runs.
    std::string Listed(e2e::PtyDoor& door) {
        e2e::WatchRun run;
        run.workDir = doorDir;
        e2e::WatcherPty w(run, &door);
        EXPECT_TRUE(w.WaitForExit()) << w.Dump();
        for (int row = 1; row <= w.Screen().Rows(); ++row) {
            const std::string text = w.Screen().TrimmedRow(row);
            if (text.rfind("   " + std::to_string(host.node) + "  ", 0) == 0) return text;
        }
        return "(not listed)\n" + w.Dump();
    }

    ::testing::AssertionResult NoErrorLogged() {
        const std::string log = e2e::ReadFile(doorDir + "/ZUDEZU.ERR");
        if (log.find("ERROR #") != std::string::npos)
            return ::testing::AssertionFailure() << "ZUDEZU.ERR:\n" << log;
        return ::testing::AssertionSuccess();
    }

    // Synchronet's "Modify User Data" takes lines 15, 23, 25, 29, 30 and 42
    // of DOOR.SYS back: they must be as it wrote them.
    ::testing::AssertionResult ReadBackAsGiven(const std::string& original) {
        const std::vector<std::string> given = SplitLines(original);
        std::string expected = "read back";
        for (int n : {15, 23, 25, 29, 30, 42})
            expected += " " + std::to_string(n) + "=" + given[static_cast<size_t>(n - 1)];
        for (const std::string& line : e2e::HostLog(host))
            if (line == expected) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "expected " << expected << "\n" << HostLogText();
    }

    std::string HostLogText() {
        std::string all;
        for (const std::string& l : e2e::HostLog(host)) all += l + "\n";
        return "--- host ---\n" + all;
    }

    e2e::ScratchDir bbs;
    const std::string doorDir = bbs / "door";
    e2e::HostDoor host;
};

TEST_P(HostLaunch, WholeGameThroughTheHost) {
    const LaunchCase& c = GetParam();
    auto door = Start();
    ASSERT_TRUE(door->WaitForText("Press (ENTER) to Continue")) << door->Dump() << HostLogText();
    const std::string original = e2e::ReadFile(e2e::HostDropPath(host));
    // Byte 255 reached the caller as a character (a blank or the no-break
    // space), not as a telnet command that takes the letter after it.
    const std::string row7 = door->CallerScreen().RowText(7).substr(19, 8);
    EXPECT_TRUE(row7 == "NO BREAK" || row7 == std::string("NO") + "\xFF" + "BREAK")
        << door->Dump() << HostLogText();

    // The sysop's list: the caller by the recorded name, on the host's
    // line, with the drop file's minutes (a minute may pass meanwhile).
    const std::string listed = Listed(*door);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        listed, m, std::regex(R"(^ +\d+  (.*?) +(\w+) +(CP437|UTF-8) .* (\d+)m +\d+s$)")))
        << listed;
    EXPECT_EQ(m[1].str(), c.recorded) << listed;
    EXPECT_EQ(m[2].str(), c.line) << listed;
    EXPECT_EQ(m[3].str(), "CP437") << listed;
    EXPECT_GE(std::stoi(m[4].str()), c.minutes - 1) << listed;
    EXPECT_LE(std::stoi(m[4].str()), c.minutes) << listed;

    e2e::ScriptedCaller caller(*door);
    ASSERT_TRUE(e2e::PlayWholeGame(*door, caller)) << door->Dump() << HostLogText();
    EXPECT_EQ(door->ExitCode(), 0) << door->Dump() << HostLogText();
    EXPECT_EQ(caller.Answered(), 1) << door->Dump();
    EXPECT_TRUE(e2e::HostLogged(host, "door ended 0")) << HostLogText();

    // The farewell reached the caller before the host took the line back,
    // and nothing the caller's telnet client would take for a command, or
    // show as a stray character, came with the game.
    EXPECT_NE(door->CallerBytes().find("reloads."), std::string::npos)
        << door->Dump() << HostLogText() << "--- last bytes ---\n"
        << door->CallerBytes().substr(
               door->CallerBytes().size() > 300 ? door->CallerBytes().size() - 300 : 0);
    EXPECT_TRUE(NoTelnetCommand(door->CallerBytes())) << door->Dump();
    EXPECT_TRUE(NoErrorLogged());

    std::vector<std::string> names;
    ASSERT_TRUE(e2e::PlayLogWellFormed(doorDir, &names));
    EXPECT_EQ(names, std::vector<std::string>{c.recorded});
    std::vector<e2e::TopTenEntry> list;
    ASSERT_TRUE(e2e::TopTenWellFormed(doorDir, &list));
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].name, c.recorded);

    if (c.drop == HostDrop::DoorSys && c.kind != HostKind::Enigma) {
        // DOOR.SYS is written back whole, the minutes left on line 19 no
        // more than given.
        const std::vector<std::string> before = SplitLines(original);
        const std::vector<std::string> after = SplitLines(e2e::ReadFile(e2e::HostDropPath(host)));
        ASSERT_EQ(after.size(), before.size()) << e2e::ReadFile(e2e::HostDropPath(host));
        EXPECT_LE(std::stoi(after[18]), std::stoi(before[18]));
        EXPECT_GE(std::stoi(after[18]), c.minutes - 1);
    }
    if (c.kind == HostKind::SynchronetStdio && c.drop == HostDrop::DoorSys) {
        EXPECT_TRUE(ReadBackAsGiven(original));
    }
    if (c.kind == HostKind::Enigma) {
        EXPECT_FALSE(e2e::FileThere(e2e::HostDropPath(host)));
    }
}

// The caller drops at the first question: the door ends as the host makes
// it (Synchronet's SIGHUP for standard I/O, its passthru socket closed for
// a socket door; WWIV's pty closed, and its temporary directory emptied
// once bash is done; ENiGMA's SIGHUP), before any harder signal, records
// no play, and leaves no error behind.
TEST_P(HostLaunch, HangUpEndsTheDoorAsTheHostStopsIt) {
    const LaunchCase& c = GetParam();
    auto door = Start();
    e2e::ScriptedCaller caller(*door);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (door->CallerScreen().TrimmedRow(13).find("[ ] Enter Choice") == std::string::npos) {
        ASSERT_TRUE(door->Running()) << door->Dump() << HostLogText();
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << door->Dump();
        door->Pump(20);
        if (door->CallerScreen().TrimmedRow(13).find("[ ] Enter Choice") == std::string::npos)
            caller.Respond();
    }
    const std::string original = e2e::ReadFile(e2e::HostDropPath(host));
    const auto hungUp = std::chrono::steady_clock::now();
    door->HangUp();
    ASSERT_TRUE(door->WaitForExit(15000)) << HostLogText();
    const auto took = std::chrono::steady_clock::now() - hungUp;
    EXPECT_EQ(door->ExitCode(), 0) << door->ErrorOutput() << HostLogText();
    EXPECT_TRUE(NoErrorLogged()) << HostLogText();
    EXPECT_FALSE(e2e::HostLogged(host, "signal SIGTERM")) << HostLogText();
    EXPECT_FALSE(e2e::HostLogged(host, "signal SIGKILL")) << HostLogText();
    switch (c.kind) {
        case HostKind::SynchronetStdio:
        case HostKind::Enigma:
            EXPECT_TRUE(e2e::HostLogged(host, "signal SIGHUP")) << HostLogText();
            EXPECT_LT(took, std::chrono::seconds(3)) << HostLogText();
            break;
        case HostKind::SynchronetSocket:
            EXPECT_TRUE(e2e::HostLogged(host, "passthru socket closed")) << HostLogText();
            EXPECT_LT(took, std::chrono::seconds(4)) << HostLogText();
            break;
        case HostKind::Wwiv:
            EXPECT_TRUE(e2e::HostLogged(host, "temporary directory emptied")) << HostLogText();
            EXPECT_LT(took, std::chrono::seconds(4)) << HostLogText();
            break;
    }
    EXPECT_TRUE(e2e::HostLogged(host, "door ended 0")) << HostLogText();
    std::vector<std::string> names;
    ASSERT_TRUE(e2e::PlayLogWellFormed(doorDir, &names));
    EXPECT_TRUE(names.empty());
    if (c.kind == HostKind::SynchronetStdio && c.drop == HostDrop::DoorSys) {
        EXPECT_TRUE(ReadBackAsGiven(original));
    }
}

// ENiGMA½ after another client has left: its handler for this caller's
// disconnect is gone, so the door is never signalled and its pty stays
// open and silent. The door ends by its keyboard timeout (the clock sixty
// times as fast: four minutes in four seconds) and says so in its log.
TEST(EnigmaHangUpUnseen, DoorEndsByItsKeyboardTimeout) {
    if (e2e::FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
    e2e::ScratchDir bbs;
    const std::string doorDir = bbs / "door";
    fs::create_directories(doorDir);
    e2e::MakeQuestionBank(doorDir);
    e2e::MakeScreens(doorDir);
    e2e::MakeConfig(doorDir, "/nowhere/DOOR.SYS", "Night Owl BBS", 3);
    e2e::HostDoor host;
    host.kind = HostKind::Enigma;
    host.bbsDir = bbs / "bbs";
    host.doorDir = doorDir;
    host.logPath = bbs / "host.log";
    host.hangUpUnseen = true;
    EnigmaEntry(host);
    fs::create_directories(host.bbsDir);
    e2e::DoorRun run = e2e::HostRun(host);
    run.fakeTime = "@2026-12-22 10:00:00 x60";
    e2e::PtyDoor door(run);
    e2e::ScriptedCaller caller(door);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (door.CallerScreen().TrimmedRow(13).find("[ ] Enter Choice") == std::string::npos) {
        ASSERT_TRUE(door.Running()) << door.Dump();
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << door.Dump();
        door.Pump(20);
        if (door.CallerScreen().TrimmedRow(13).find("[ ] Enter Choice") == std::string::npos)
            caller.Respond();
    }
    door.HangUp();
    ASSERT_TRUE(door.WaitForExit(30000));
    EXPECT_EQ(door.ExitCode(), 0) << door.ErrorOutput();
    EXPECT_FALSE(e2e::HostLogged(host, "signal")) << e2e::ReadFile(host.logPath);
    EXPECT_NE(e2e::ReadFile(doorDir + "/brimval.log").find(" end=inactive "), std::string::npos)
        << e2e::ReadFile(doorDir + "/brimval.log");
    std::vector<std::string> names;
    ASSERT_TRUE(e2e::PlayLogWellFormed(doorDir, &names));
    EXPECT_TRUE(names.empty());
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostLaunch, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<LaunchCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
