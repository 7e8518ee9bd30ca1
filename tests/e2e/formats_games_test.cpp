// One whole remote game per drop-file format, as a BBS runs the door: the
// BBS's files as it writes them, the caller on COM1, every question
// answered right, and then the files as the BBS finds them again. The
// clock moves on three and a half minutes during the game, so the minutes
// left (and the minutes used, where a format keeps them) come back changed;
// every other byte must come back as it was, or as the format normalises it.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "support/E2eFiles.h"
#include "support/E2ePcboard.h"
#include "support/E2eSysop.h"
#include "support/PtyDoor.h"

namespace {

using Files = std::map<std::string, std::string>;  // name in the door's directory → bytes

struct FormatCase {
    const char* name;
    const char* dropFile;                  // what brimval.cfg line 1 names
    std::vector<std::string> configTail;   // lines 5 on (questions a day; GTUSER's port, node)
    int questions;
    Files before;                          // what the BBS wrote
    Files after;                           // what it must find afterwards
    const char* player;                    // the name in the daily-play log
};

// Test names and failure messages name the case, not its bytes.
void PrintTo(const FormatCase& fc, std::ostream* out) { *out << fc.name; }

// The clock: the door starts at 10:00:00; the caller logged on at 09:45
// with 60 minutes left. At the first question the clock jumps to 10:03:30,
// so the caller leaves with 57 minutes, having used 18 in all.
constexpr const char* DoorStart = "2026-12-22 10:00:00";
constexpr const char* DuringGame = "2026-12-22 10:03:30";

std::string Lines(const std::vector<std::string>& lines) { return e2e::CrLfLines(lines); }
std::string LinesWith(std::vector<std::string> lines, const std::map<int, std::string>& changed) {
    for (const auto& [number, text] : changed) lines[static_cast<size_t>(number - 1)] = text;
    return e2e::CrLfLines(lines);
}

FormatCase Dorinfo() {
    std::vector<std::string> file = {"NIGHT OWL BBS", "SAM", "SYSOP", "COM1", "38400 BAUD,N,8,1",
                                     "0", "John", "Smith", "Springfield, IL", "1", " 50", " 60"};
    return {"Dorinfo", "DORINFO1.DEF", {"2"}, 2,
            {{"DORINFO1.DEF", Lines(file)}},
            {{"DORINFO1.DEF", LinesWith(file, {{12, " 57"}})}},
            "John Smith"};
}

FormatCase CallInfo() {
    std::vector<std::string> file = {
        "John Smith", "4", "Springfield, IL", "50", "60", "COLOR", "SECRET", "17", "15", "1",
        "09:45", "1", "0", "1024", "0", "0", "217-555-1234", "12/21/26 20:00", "N", "Z",
        "12/20/26", "42", "24", "0", "3", "4", "8", "REMOTE", "COM1", "05/12/70", "38400", "0",
        "MNP", "0", "1", "0"};
    return {"CallInfo", "CALLINFO.BBS", {"2"}, 2,
            {{"CALLINFO.BBS", Lines(file)}},
            // Minutes left on line 5, minutes used on line 9.
            {{"CALLINFO.BBS", LinesWith(file, {{5, "57"}, {9, "18"}})}},
            "John Smith"};
}

FormatCase SfDoors() {
    std::vector<std::string> file = {
        "17", "John Smith", "SECRET", "John", "38400", "1", "60", "0", "FALSE", "TRUE", "50",
        "3", "4", "90", "35100", "0", "FALSE", "FALSE", "FALSE", "FALSE", "TRUE", "FALSE",
        "FALSE", "1", "0", "0", "1024", "0", "5", "6", "217-555-1234", "Springfield, IL"};
    return {"SfDoors", "SFDOORS.DAT", {"2"}, 2,
            {{"SFDOORS.DAT", Lines(file)}},
            {{"SFDOORS.DAT", LinesWith(file, {{7, "57"}})}},
            "John Smith"};
}

FormatCase Tribbs() {
    std::vector<std::string> file = {
        "17", "John Smith", "SECRET", "50", "N", "N", "60", "217-555-1234", " Springfield, IL",
        "05/12/70", "1", "1", "38400", "38400", "MNP", "Y", "NIGHT OWL BBS", "SAM SYSOP"};
    return {"Tribbs", "TRIBBS.SYS", {"2"}, 2,
            {{"TRIBBS.SYS", Lines(file)}},
            // The terminal answered the ANSI probe: line 6 says so now.
            {{"TRIBBS.SYS", LinesWith(file, {{6, "Y"}, {7, "57"}})}},
            "John Smith"};
}

FormatCase UserInfo() {
    std::vector<std::string> file = {"John Smith", "38400", "8", "Y", "Y", "09:45:00", "1",
                                     "60", "N", "1", "0", "N", "0", "0", "Smithy", "N", "0",
                                     "0", "12/20/26"};
    e2e::DoorSysCaller caller;
    caller.minutesLeft = 90;  // USERINFO.DAT's 60 minutes win
    const std::string doorSys = Lines(e2e::DoorSysLines(caller));
    return {"UserInfo", "USERINFO.DAT", {"2"}, 2,
            {{"USERINFO.DAT", Lines(file)}, {"DOOR.SYS", doorSys}},
            {{"USERINFO.DAT", LinesWith(file, {{8, "57"}})}, {"DOOR.SYS", doorSys}},
            "John Smith"};
}

FormatCase DoorSys() {
    std::vector<std::string> file = e2e::DoorSysLines();
    file[43] = "09:45";
    return {"DoorSys", "DOOR.SYS", {"2"}, 2,
            {{"DOOR.SYS", Lines(file)}},
            {{"DOOR.SYS", LinesWith(file, {{19, "57"}})}},
            "John Smith"};
}

// Never written back. Configuration line 5 is both the port and the
// questions a day, line 6 the node.
FormatCase GtUser() {
    const std::string line = "5 John Smith 12 38400,38400 ANSI 12-21-26 60 75 09:45";
    return {"GtUser", "GTUSER.BBS", {"1", "1"}, 1,
            {{"GTUSER.BBS", line + "\r\n"}},
            {{"GTUSER.BBS", line + "\r\n"}},
            "John Smith"};
}

// PCBOARD.SYS: minutes used (bytes 54-55) and left (109-110) change; the
// user file and PCBOARD.DAT come back byte for byte.
FormatCase PcboardSys() {
    const std::string sys = e2e::PcboardSys().bytes;
    std::string sysAfter = sys;
    sysAfter.replace(54, 2, e2e::Le16(18));
    sysAfter.replace(109, 2, e2e::Le16(57));
    const std::string users = e2e::UserFile();
    const std::string dat = e2e::PcboardDat("PCBUSERS");
    return {"PcboardSys", "PCBOARD.SYS", {"2"}, 2,
            {{"PCBOARD.SYS", sys}, {"PCBUSERS", users}, {"PCBOARD.DAT", dat}},
            {{"PCBOARD.SYS", sysAfter}, {"PCBUSERS", users}, {"PCBOARD.DAT", dat}},
            "JOHN SMITH"};
}

// USERS.SYS with PCBOARD.SYS beside it: PCBOARD.SYS as above; the user file
// takes the fresher times-on count of USERS.SYS; USERS.SYS gets its
// updated marker, the time of this call and the expiration day number.
FormatCase UsersSys(int version) {
    const std::string sys = e2e::PcboardSys().bytes;
    std::string sysAfter = sys;
    sysAfter.replace(54, 2, e2e::Le16(18));
    sysAfter.replace(109, 2, e2e::Le16(57));
    const std::string users = e2e::UserFile();
    std::string usersAfter = users;
    usersAfter.replace(400 + 108, 2, e2e::Le16(43));  // record 2
    const std::string usersSys = e2e::UsersSys(version).bytes;
    std::string usersSysAfter = usersSys;
    usersSysAfter[39] = 1;
    usersSysAfter.replace(134, 6, "10:03 ");
    usersSysAfter.replace(222, 2, e2e::Le16(34130));  // 11 June 1993
    const std::string dat = e2e::PcboardDat("PCBUSERS");
    return {version >= 1500 ? "UsersSys285" : "UsersSys258", "USERS.SYS", {"2"}, 2,
            {{"PCBOARD.SYS", sys}, {"PCBUSERS", users}, {"PCBOARD.DAT", dat},
             {"USERS.SYS", usersSys}},
            {{"PCBOARD.SYS", sysAfter}, {"PCBUSERS", usersAfter}, {"PCBOARD.DAT", dat},
             {"USERS.SYS", usersSysAfter}},
            "JOHN SMITH"};
}

// Where two byte strings first differ, for a readable failure.
std::string FirstDifference(const std::string& got, const std::string& want) {
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    if (i == got.size() && i == want.size()) return "identical";
    return "first difference at byte " + std::to_string(i) + " (length " +
           std::to_string(got.size()) + ", expected " + std::to_string(want.size()) + ")";
}

class FormatGame : public ::testing::TestWithParam<FormatCase> {
protected:
    void SetUp() override {
        if (e2e::FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
        const FormatCase& fc = GetParam();
        e2e::MakeQuestionBank(dir.Path());
        e2e::MakeScreens(dir.Path());
        std::vector<std::string> config = {dir / fc.dropFile, "Night Owl BBS", "Sam", "Sysop"};
        config.insert(config.end(), fc.configTail.begin(), fc.configTail.end());
        e2e::WriteFile(dir / "brimval.cfg", e2e::CrLfLines(config));
        for (const auto& [name, bytes] : fc.before) e2e::WriteFile(dir / name, bytes);
    }

    e2e::ScratchDir dir;
};

TEST_P(FormatGame, WholeGameAndTheBbsFilesAfterwards) {
    const FormatCase& fc = GetParam();
    e2e::MovableClock clock(dir.Path(), DoorStart);
    e2e::DoorRun run;
    run.workDir = dir.Path();
    run.args = {"brimval.cfg"};
    run.line = e2e::CallerLine::Direct;
    run.comPort = 1;
    clock.Apply(run);
    e2e::PtyDoor door(run);

    ASSERT_TRUE(e2e::OpenGame(door));
    std::string previous;
    for (int q = 1; q <= fc.questions; ++q) {
        SCOPED_TRACE(q);
        char right = 'A';
        std::string shown;
        ASSERT_TRUE(e2e::NextQuestion(door, previous, shown, right));
        previous = shown;
        if (q == 1) clock.Set(DuringGame);
        door.Type(std::string(1, right));
        ASSERT_TRUE(door.WaitForTextAt(14, 55, "That's Right!")) << door.Dump();
        ASSERT_TRUE(e2e::ContinuePrompt(door));
    }
    ASSERT_TRUE(e2e::FinishGame(door));
    EXPECT_EQ(door.ExitCode(), 0);
    EXPECT_FALSE(e2e::FileThere(dir / "ZUDEZU.ERR")) << e2e::ReadFile(dir / "ZUDEZU.ERR");
    EXPECT_EQ(e2e::ReadFile(dir / "player.dat"),
              "\"12-22-2026\"\r\n\"" + std::string(fc.player) + "\"\r\n");

    for (const auto& [name, want] : fc.after) {
        const std::string got = e2e::ReadFile(dir / name);
        EXPECT_TRUE(got == want) << name << ": " << FirstDifference(got, want) << "\n--- got\n"
                                 << got << "\n--- expected\n"
                                 << want;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatGame,
                         ::testing::Values(Dorinfo(), CallInfo(), SfDoors(), Tribbs(), UserInfo(),
                                           DoorSys(), GtUser(), PcboardSys(), UsersSys(1500),
                                           UsersSys(1400)),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
