// A BBS with a UTF-8 user base writes its callers' names into DOOR.SYS in
// UTF-8. The door takes them in its own character set: a hostile name's C1
// controls and format characters reach none of its files, "Müller" is the
// PC's u umlaut (0x81) in the files and shows as "ü" on a UTF-8 caller's
// screen, and DOOR.SYS goes back to the BBS with the name as it wrote it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include "support/E2eCaller.h"
#include "support/E2eFiles.h"
#include "support/PtyDoor.h"

namespace {

// U+009B and U+009D (C1 CSI and OSC), U+202E (right-to-left override),
// U+200B (zero width space).
const std::string kHostile = "Eve\xC2\x9B" "2J\xC2\x9D\xE2\x80\xAE\xE2\x80\x8BPWN";
const std::string kMueller = "Hans M\xC3\xBCller";

// A..Z upper-cased only: the door name-cases its lists, and CP437 bytes
// stay as they are.
std::string AsciiUpper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
        return static_cast<char>(c < 0x80 ? std::toupper(c) : c);
    });
    return s;
}

::testing::AssertionResult NoneOfTheUtf8Names(const std::string& what, const std::string& bytes) {
    // The UTF-8 forms of the hostile characters and of the u umlaut, and the
    // C1 codes as single bytes.
    for (const std::string& bad :
         {std::string("\xC2\x9B"), std::string("\xC2\x9D"), std::string("\xE2\x80\xAE"),
          std::string("\xE2\x80\x8B"), std::string("\xC3\xBC"), std::string("\x9B"),
          std::string("\x9D")})
        if (bytes.find(bad) != std::string::npos)
            return ::testing::AssertionFailure()
                   << what << " holds bytes of a UTF-8 name at " << bytes.find(bad);
    return ::testing::AssertionSuccess();
}

class Utf8Names : public ::testing::Test {
protected:
    void SetUp() override {
        e2e::MakeQuestionBank(dir.Path());
        e2e::MakeScreens(dir.Path());
        e2e::MakeConfig(dir.Path(), dir / "DOOR.SYS", "Night Owl BBS", 2);
        e2e::WriteFile(dir / "brimleague.cfg", "");  // the door logs each game for the league
    }

    // One call on an xterm (UTF-8): the whole game, the top-ten list viewed.
    // Gives the list's rows as the caller's screen showed them, in the
    // screen's CP437 codes.
    std::vector<std::string> Call(const std::string& name) {
        e2e::DoorSysCaller who;
        who.name = name;
        doorSys = e2e::DoorSysLines(who);
        e2e::WriteFile(dir / "DOOR.SYS", e2e::CrLfLines(doorSys));
        e2e::DoorRun run;
        run.workDir = dir.Path();
        run.args = {"brimval.cfg"};
        run.fakeTime = "@2026-12-22 10:00:00";
        e2e::PtyDoor door(run);
        e2e::ScriptedCaller caller(door, {true, true});
        std::vector<std::string> list;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (door.Running() && std::chrono::steady_clock::now() < deadline) {
            door.Pump(20);
            std::vector<std::string> rows;
            bool shown = false;
            for (int r = 1; r <= 23; ++r) {
                rows.push_back(door.CallerScreen().RowText(r));
                shown = shown || rows.back().find("Top Ten Scores") != std::string::npos;
            }
            if (shown) list = rows;  // the last look is the whole list
            caller.Respond();
        }
        EXPECT_TRUE(door.WaitForExit()) << door.Dump();
        EXPECT_EQ(door.ExitCode(), 0);
        EXPECT_FALSE(list.empty()) << door.Dump();
        bytes = door.CallerBytes();
        return list;
    }

    e2e::ScratchDir dir;
    std::vector<std::string> doorSys;
    std::string bytes;  // the last call's bytes to the caller
};

TEST_F(Utf8Names, DecodedIntoCp437WithNothingInvisibleAndHandedBackAsWritten) {
    Call(kHostile);
    EXPECT_EQ(e2e::FileLines(dir / "DOOR.SYS").at(9), kHostile) << "DOOR.SYS holds the BBS's bytes";

    const std::vector<std::string> list = Call(kMueller);
    EXPECT_EQ(e2e::FileLines(dir / "DOOR.SYS").at(9), kMueller);
    // The screen shows ü (not "├╝", the PC's glyphs of the UTF-8 bytes); on
    // the line it went as UTF-8.
    std::string shown;
    for (const std::string& r : list) shown += r + "\n";
    EXPECT_NE(AsciiUpper(shown).find("HANS M\x81LLER"), std::string::npos) << shown;
    EXPECT_NE(AsciiUpper(bytes).find("HANS M\xC3\xBCLLER"), std::string::npos);
    for (const std::string& r : list) EXPECT_EQ(r.find("\xC3\xBC"), std::string::npos) << r;

    EXPECT_EQ(e2e::ReadFile(dir / "player.dat"),
              "\"12-22-2026\"\r\n\"Eve2JPWN\"\r\n\"12-22-2026\"\r\n\"Hans M\x81ller\"\r\n");
    for (const char* file :
         {"player.dat", "brimval.BUL", "brimval.BLT", "brimvalG.BLT", "league.dat"}) {
        const std::string content = e2e::ReadFile(dir / file);
        EXPECT_TRUE(NoneOfTheUtf8Names(file, content));
        EXPECT_NE(AsciiUpper(content).find("EVE2JPWN"), std::string::npos) << file;
        EXPECT_NE(AsciiUpper(content).find("HANS M\x81LLER"), std::string::npos) << file;
    }
    std::vector<e2e::TopTenEntry> entries;
    EXPECT_TRUE(e2e::TopTenWellFormed(dir.Path(), &entries));
    EXPECT_FALSE(e2e::FileThere(dir / "ZUDEZU.ERR")) << e2e::ReadFile(dir / "ZUDEZU.ERR");
}

}  // namespace
