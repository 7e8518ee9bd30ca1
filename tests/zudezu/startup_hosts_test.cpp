// Start-up under today's hosts: the host's options, DOOR32.SYS and
// BBSDEV.DRP, and which line carries the caller.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "display/display.h"
#include "dropfile/callerrecord.h"
#include "support/E2eFiles.h"
#include "support/FakePlatform.h"
#include "zudezu/doorstate.h"
#include "zudezu/commandline.h"
#include "zudezu/zudezu.h"

namespace {

// Descriptors as a host hands them over, and the line start-up picked.
class FakeLines : public LineTable {
public:
    explicit FakeLines(SerialLine& line) : line_(line) {}
    std::map<int, HandedOver> inherited;
    std::vector<LineChoice> used;
    HandedOver Inherited(int fd) const override {
        auto it = inherited.find(fd);
        return it == inherited.end() ? HandedOver::Nothing : it->second;
    }
    SerialLine& Use(const LineChoice& choice) override {
        used.push_back(choice);
        return line_;
    }

private:
    SerialLine& line_;
};

class HostStartTest : public DoorTest {
protected:
    HostStartTest() {
        Door.ProgramTitle = "Brimvale Trivia";
        Door.KeyboardTimeout = 240;
        Sys().lines = &lines;
        // Logoff times are UTC; the fake clock's local time is made UTC too.
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        e2e::WriteFile("brimval.cfg", e2e::CrLfLines({"C:\\NOWHERE\\DOOR.SYS", "Night Owl BBS",
                                                       "Sam", "Sysop", "20"}));
    }

    int Start(const commandline::Arguments& a) {
        return RunUntilExit([&] { InitDoor(a); });
    }
    commandline::Arguments Args(std::vector<std::string> argv) {
        argv.insert(argv.begin(), "brimval");
        std::vector<const char*> v;
        for (const std::string& s : argv) v.push_back(s.c_str());
        return commandline::FromArgv(static_cast<int>(v.size()), v.data());
    }
    // Runs the door with this drop file named by --dropfile.
    int StartWith(const std::string& name, const std::string& content,
                  std::vector<std::string> more = {}) {
        e2e::WriteFile(name, content);
        std::vector<std::string> argv = {"brimval.cfg", "--dropfile", dir.Path() + "/" + name};
        argv.insert(argv.end(), more.begin(), more.end());
        return Start(Args(argv));
    }
    std::string ErrorLog() { return e2e::ReadFile("ZUDEZU.ERR"); }

    e2e::ScratchDir dir{true};
    FakeLines lines{serial};
};

std::string Door32(const std::vector<std::string>& l) { return e2e::CrLfLines(l); }
std::vector<std::string> Door32Lines(const std::string& type, const std::string& handle) {
    return {type, handle, "115200", "Mystic 1.12", "42", "Joan Real", "Nightjar", "30", "55", "1", "3"};
}

TEST(HostArguments, OptionsComeFromTheVectorWholeAndTheRestIsTheLine) {
    const char* argv[] = {"brimval", "node cfg", "--dropfile", "/bbs/node 2/DOOR32.SYS", "/FD",
                          "--node", "7"};
    commandline::Arguments a = commandline::FromArgv(7, argv);
    EXPECT_EQ(a.line, "node cfg /FD");
    EXPECT_TRUE(a.dropFileGiven);
    EXPECT_EQ(a.dropFile, "/bbs/node 2/DOOR32.SYS");
    EXPECT_TRUE(a.nodeGiven);
    EXPECT_EQ(a.node, "7");
    const char* cut[] = {"brimval", "brimval.cfg", "--node"};
    EXPECT_EQ(commandline::FromArgv(3, cut).missingValue, "--node");
}

// --check is no part of the session's line, wherever it stands; the
// arguments as given are kept whole for the command the check repeats.
TEST(HostArguments, CheckIsTakenOutOfTheLine) {
    const char* argv[] = {"brimval", "node cfg", "--check", "/FD", "--dropfile", "/bbs/n 2/DOOR.SYS"};
    const commandline::Arguments a = commandline::FromArgv(6, argv);
    EXPECT_TRUE(a.check);
    EXPECT_EQ(a.line, "node cfg /FD");
    EXPECT_EQ(a.given, (std::vector<std::string>{"node cfg", "--check", "/FD", "--dropfile",
                                                 "/bbs/n 2/DOOR.SYS"}));
    const char* plain[] = {"brimval", "brimval.cfg"};
    EXPECT_FALSE(commandline::FromArgv(2, plain).check);
}

// The real name is the caller's name, as DOOR.SYS line 10 gives it; the
// alias stands in when it is blank. No field tells of the sysop's screen,
// so it shows.
TEST_F(HostStartTest, Door32LinesFillTheRecord) {
    lines.inherited = {{5, HandedOver::Socket}};
    ASSERT_EQ(StartWith("door32.sys", Door32(Door32Lines("2", "5"))), -1)
        << notices.All() << ErrorLog();
    EXPECT_EQ(Caller.DropFileKind, 11);
    EXPECT_EQ(Caller.UserName, "Joan Real");
    EXPECT_EQ(Caller.FirstName, "Joan");
    EXPECT_EQ(Caller.Alias, "Nightjar");
    EXPECT_EQ(Caller.UserRecordNumber, 42);
    EXPECT_EQ(Caller.SecurityLevel, 30);
    EXPECT_EQ(Caller.MinutesLeft, 55);
    EXPECT_EQ(Caller.AnsiGraphics, -1);
    EXPECT_EQ(Caller.Node, 3);
    EXPECT_EQ(Caller.ConnectRate, "115200");
    EXPECT_EQ(Caller.LocalMode, 0);
    EXPECT_EQ(Caller.LocalDisplay, -1);

    Door = DoorState{};
    Caller = CallerRecord{};
    std::vector<std::string> l = Door32Lines("2", "5");
    l[5] = "  ";
    l[9] = "0";
    ASSERT_EQ(StartWith("DOOR32.SYS", Door32(l), {"--node", "9"}), -1);
    EXPECT_EQ(Caller.UserName, "Nightjar");
    EXPECT_EQ(Caller.AnsiGraphics, 0);
    EXPECT_EQ(Caller.Node, 9);  // --node over the drop file
}

// The sysop's screen of a DOOR32.SYS session, with no watcher keeping the
// model: what the caller is shown is there too, and the status line.
TEST_F(HostStartTest, Door32SessionShowsOnTheSysopsScreen) {
    lines.inherited = {{5, HandedOver::Socket}};
    ASSERT_EQ(StartWith("door32.sys", Door32(Door32Lines("2", "5"))), -1) << notices.All();
    ASSERT_EQ(Door.KeepScreenModel, 0);
    DisplayText("Welcome to the board", 15, 0, 0, 0, 5, 10, 0, 0, 0, 0);
    EXPECT_EQ(LocalRow(5), std::string(9, ' ') + "Welcome to the board");
    EXPECT_NE(serial.sent.find("Welcome to the board"), std::string::npos);
    EXPECT_NE(LocalRow(24).find("Joan Real"), std::string::npos) << LocalRow(24);
}

// Line 9 over a day's minutes is seconds (WWIV writes 2880 for 48
// minutes): taken as such, and the sysop is told in ZUDEZU.ERR and on
// standard error. A day's minutes and fewer are minutes, silently.
TEST_F(HostStartTest, Door32TimeLeftOverADayIsSeconds) {
    struct Case {
        const char* written;
        int16_t minutes;
        bool told;
    };
    const Case cases[] = {
        {"55", 55, false},    {"1440", 1440, false},   {"1441", 24, true},
        {"2880", 48, true},   {"86400", 1440, true},   {"3000000", 32767, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        Door = DoorState{};
        Caller = CallerRecord{};
        notices.lines.clear();
        std::remove("ZUDEZU.ERR");
        lines.inherited = {{5, HandedOver::Socket}};
        std::vector<std::string> l = Door32Lines("2", "5");
        l[8] = c.written;
        ASSERT_EQ(StartWith("door32.sys", Door32(l)), -1) << notices.All() << ErrorLog();
        EXPECT_EQ(Caller.MinutesLeft, c.minutes);
        const std::string told = "line 9: time left " + std::string(c.written) +
                                 " is more than a day in minutes, taken as seconds: " +
                                 std::to_string(c.minutes) + " minutes";
        EXPECT_EQ(notices.All().find(told) != std::string::npos, c.told) << notices.All();
        EXPECT_EQ(ErrorLog().find("ReruDirar: NOTICE #  81 ") == 0, c.told) << ErrorLog();
        EXPECT_EQ(ErrorLog().find(told) != std::string::npos, c.told) << ErrorLog();
    }
}

// Which line a DOOR32.SYS start uses, for each comm type and handle.
TEST_F(HostStartTest, Door32CommTypeRulesPickTheLine) {
    struct Case {
        const char* type;
        const char* handle;
        bool fd;                 // "/FD" given
        HandedOver at5;          // what descriptor 5 was at start
        HandedOver at0;          // what standard input was
        int localMode;           // -1: the start fails with error 80
        LineBackend backend;
        int lineFd;
    };
    using H = HandedOver;
    const Case cases[] = {
        {"2", "5", false, H::Socket, H::Terminal, 0, LineBackend::Socket, 5},
        {"2", "5", true, H::Socket, H::Terminal, 0, LineBackend::Socket, 5},
        {"2", "-1", true, H::Nothing, H::Terminal, 0, LineBackend::Streams, -1},
        {"2", "5", true, H::Other, H::Socket, 0, LineBackend::Socket, 0},
        {"2", "5", false, H::Nothing, H::Terminal, -1, LineBackend::Device, -1},
        {"2", "5", false, H::Other, H::Terminal, -1, LineBackend::Device, -1},
        {"2", "0", false, H::Nothing, H::Terminal, -1, LineBackend::Device, -1},
        {"2", "0", false, H::Nothing, H::Socket, 0, LineBackend::Socket, 0},
        {"0", "-1", true, H::Nothing, H::Terminal, 0, LineBackend::Streams, -1},
        {"0", "-1", false, H::Nothing, H::Terminal, 1, LineBackend::Device, -1},
        {"1", "5", false, H::Terminal, H::Terminal, 0, LineBackend::Device, 5},
        {"1", "5", false, H::Nothing, H::Terminal, 0, LineBackend::Device, -1},
        {"1", "5", true, H::Nothing, H::Terminal, 0, LineBackend::Streams, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.handle + (c.fd ? " /FD" : ""));
        Door = DoorState{};
        Caller = CallerRecord{};
        Sys().headless = false;
        lines.used.clear();
        lines.inherited = {{5, c.at5}, {0, c.at0}};
        std::remove("ZUDEZU.ERR");
        const int code = StartWith("door32.sys", Door32(Door32Lines(c.type, c.handle)),
                                   c.fd ? std::vector<std::string>{"/FD"} : std::vector<std::string>{});
        if (c.localMode < 0) {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(ErrorLog().substr(0, 35), "ReruDirar: ERROR #  80  in Line 0  ");
            EXPECT_NE(notices.All().find("descriptor " + std::string(c.handle)), std::string::npos)
                << notices.All();
            continue;
        }
        ASSERT_EQ(code, -1) << ErrorLog() << notices.All();
        EXPECT_EQ(Caller.LocalMode, c.localMode);
        ASSERT_FALSE(lines.used.empty());
        EXPECT_EQ(lines.used.back().backend, c.backend);
        EXPECT_EQ(lines.used.back().fd, c.lineFd);
    }
}

std::vector<std::string> BbsDev() {
    return {"1.0",     "socket",  "5",          "N\xC3\xA9ko \xE2\x98\x83", "u-1234",
            "80",      "25",      "Y",          "N",                       "",
            "",        "utf-8",   "en",         "Synchronet 3.20",          "Night Owl",
            "Sam",     "cosysop", "4",          "N"};
}

TEST_F(HostStartTest, BbsDevFieldsFillTheRecord) {
    lines.inherited = {{5, HandedOver::Socket}};
    ASSERT_EQ(StartWith("BBSDEV.DRP", e2e::CrLfLines(BbsDev())), -1) << notices.All() << ErrorLog();
    EXPECT_EQ(Caller.DropFileKind, 12);
    EXPECT_EQ(Caller.UserName, "N\x82ko ?");  // é is CP437 130; the snowman has no code
    EXPECT_EQ(Caller.DropFileCharset, 2);
    EXPECT_EQ(Caller.MinutesLeft, 32767);
    EXPECT_EQ(Caller.SecurityLevel, 250);
    EXPECT_EQ(Caller.Node, 4);
    EXPECT_EQ(Caller.AnsiGraphics, -1);
    EXPECT_EQ(Caller.LocalDisplay, 0);
    ASSERT_FALSE(lines.used.empty());
    EXPECT_EQ(lines.used.back().backend, LineBackend::Socket);
    EXPECT_EQ(lines.used.back().fd, 5);

    // LF endings, a later minor version with more lines, a logoff time.
    Door = DoorState{};
    Caller = CallerRecord{};
    std::vector<std::string> l = BbsDev();
    l[0] = "1.3";
    l[1] = "stdio";
    l[2] = "";
    l[10] = "2026-12-22T12:45:30Z";  // the fake clock is 12:00:00 (TZ=UTC in the tests)
    l[11] = "IBM437";
    l[16] = "90";
    l.push_back("a line of 1.3");
    std::string lf;
    for (const std::string& s : l) lf += s + "\n";
    ASSERT_EQ(StartWith("bbsdev.drp", lf), -1) << notices.All() << ErrorLog();
    EXPECT_EQ(Caller.MinutesLeft, 45);
    EXPECT_EQ(Caller.DropFileCharset, 1);
    EXPECT_EQ(Caller.SecurityLevel, 90);
    EXPECT_EQ(lines.used.back().backend, LineBackend::Streams);
}

// Every field the door cannot use ends the start, the line named.
TEST_F(HostStartTest, BbsDevMalformedFieldsAreRefusedWithTheirLine) {
    struct Case {
        size_t line;  // 1-based
        const char* value;
    };
    const Case cases[] = {
        {1, "2.0"}, {1, "1"}, {1, "x.y"}, {2, "telnet"}, {2, "SOCKET"}, {3, "five"},
        {4, ""}, {4, "\xC3("}, {6, "wide"}, {6, "0"}, {7, ""}, {8, "yes"}, {9, "y"},
        {11, "2026-12-22 12:45:30"}, {11, "2026-12-22T11:59:00Z"}, {11, "2026-02-30T12:00:00Z"},
        {12, "latin1"}, {17, "admin"}, {18, "-1"}, {19, ""},
    };
    lines.inherited = {{5, HandedOver::Socket}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + " " + c.value);
        Door = DoorState{};
        Caller = CallerRecord{};
        notices.lines.clear();
        std::remove("ZUDEZU.ERR");
        std::vector<std::string> l = BbsDev();
        l[c.line - 1] = c.value;
        EXPECT_EQ(StartWith("BBSDEV.DRP", e2e::CrLfLines(l)), 0);
        EXPECT_EQ(ErrorLog().substr(0, 35), "ReruDirar: ERROR #  81  in Line 32 ");
        EXPECT_NE(notices.All().find("line " + std::to_string(c.line) + ":"), std::string::npos)
            << notices.All();
    }
    // Too short, and a byte-order mark.
    std::vector<std::string> shortFile = BbsDev();
    shortFile.pop_back();
    for (const std::string& content :
         {e2e::CrLfLines(shortFile),
          "\xEF\xBB\xBF" + e2e::CrLfLines(BbsDev())}) {
        std::remove("ZUDEZU.ERR");
        EXPECT_EQ(StartWith("BBSDEV.DRP", content), 0);
        EXPECT_EQ(ErrorLog().substr(0, 35), "ReruDirar: ERROR #  81  in Line 32 ");
    }
}

// --dropfile wins over BBSDEV_DRP, which wins over configuration line 1.
TEST_F(HostStartTest, DropFileOptionOverEnvironmentOverConfiguration) {
    lines.inherited = {{5, HandedOver::Socket}};
    e2e::WriteFile("BBSDEV.DRP", e2e::CrLfLines(BbsDev()));
    e2e::WriteFile("door32.sys", Door32(Door32Lines("2", "5")));
    system.env["BBSDEV_DRP"] = dir.Path() + "/BBSDEV.DRP";
    ASSERT_EQ(Start(Args({"brimval.cfg"})), -1) << notices.All() << ErrorLog();
    EXPECT_EQ(Caller.DropFileKind, 12);
    Door = DoorState{};
    Caller = CallerRecord{};
    ASSERT_EQ(Start(Args({"brimval.cfg", "--dropfile", dir.Path() + "/door32.sys"})), -1);
    EXPECT_EQ(Caller.DropFileKind, 11);
    EXPECT_EQ(Door.ConfigPath, "BRIMVAL.CFG");
}

TEST_F(HostStartTest, BadNodeOptionsEndTheStart) {
    e2e::WriteFile("door32.sys", Door32(Door32Lines("2", "5")));
    for (const char* node : {"0", "x", "40000", ""}) {
        SCOPED_TRACE(node);
        std::remove("ZUDEZU.ERR");
        EXPECT_EQ(Start(Args({"brimval.cfg", "--dropfile", dir.Path() + "/door32.sys", "--node", node})), 0);
        EXPECT_EQ(ErrorLog().substr(0, 22), "ReruDirar: ERROR #  5 ");
    }
}

// A caller's screen under 80 x 24 is told once; the game goes on.
TEST_F(HostStartTest, SmallScreenIsToldOnce) {
    lines.inherited = {{5, HandedOver::Socket}};
    std::vector<std::string> l = BbsDev();
    l[5] = "60";
    ASSERT_EQ(StartWith("BBSDEV.DRP", e2e::CrLfLines(l)), -1);
    EXPECT_NE(serial.sent.find("This game needs a screen of 80 x 24; yours is 60 x 25."),
              std::string::npos);
}

}  // namespace
