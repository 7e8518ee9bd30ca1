// A caller's name is what the caller typed at the BBS's sign-up. Whatever it
// holds (terminal controls of every kind, quotes, commas, line ends, 5000
// characters), it reaches no file of the door and no other caller's screen
// as anything but printable text, and the daily-play check stays right for
// the hostile caller and for the next one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "support/E2eCaller.h"
#include "support/E2eFiles.h"
#include "support/PtyDoor.h"

namespace {

struct NameCase {
    const char* name;
    std::string payload;  // between "Eve" and the marker "PWN"
};

std::vector<NameCase> Cases() {
    return {
        {"ClearScreen", "\x1b[2J\x1b[H"},
        {"Blink", "\x1b[5m"},
        {"EightBitCsi", std::string("\x9b") + "2J"},  // a CP437 glyph, left as it is
        {"WindowTitle", "\x1b]0;owned\x07"},
        {"ClipboardWrite", "\x1b]52;c;ZWNobyBoaQ==\x1b\\"},
        {"DeviceControl", "\x1bP+q544e\x1b\\"},
        {"BellBackspaceFormFeed", "\x07\x08\x08\x0c"},
        {"LoneCarriageReturn", "\r"},
        {"Nul", std::string("\0", 1)},
        {"Delete", "\x7f"},
        {"QuoteShiftsPlayLog", "\",\""},
        {"QuoteForgesBob", "\",\"12-22-2026\",\"Bob Viewer"},
        {"CommaInTopTen", ",999999 ,Fake King"},
        {"VeryLong", std::string(5000, 'x')},
    };
}

class HostileName : public ::testing::TestWithParam<NameCase> {
protected:
    void SetUp() override {
        e2e::MakeQuestionBank(dir.Path());
        e2e::MakeScreens(dir.Path());
        e2e::MakeConfig(dir.Path(), dir / "DOOR.SYS", "Night Owl BBS", 2);
    }

    // One call: the caller plays what the door offers; the caller's bytes.
    std::string Call(const std::string& name) {
        e2e::DoorSysCaller who;
        who.name = name;
        e2e::WriteFile(dir / "DOOR.SYS", e2e::CrLfLines(e2e::DoorSysLines(who)));
        e2e::DoorRun run;
        run.workDir = dir.Path();
        run.args = {"brimval.cfg"};
        run.fakeTime = "@2026-12-22 10:00:00";
        e2e::PtyDoor door(run);
        e2e::ScriptedCaller caller(door, {true, true});
        EXPECT_TRUE(e2e::PlayWholeGame(door, caller)) << door.Dump();
        EXPECT_EQ(door.ExitCode(), 0);
        return door.CallerBytes();
    }

    e2e::ScratchDir dir;
};

// Every stretch from "EVE" to the marker "PWN" (upper-cased: names are
// shown name-cased) is printable: nothing of the payload acts as a control.
::testing::AssertionResult NoControlFromTheName(const std::string& where, const std::string& bytes) {
    std::string upper = bytes;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    for (size_t at = upper.find("PWN"); at != std::string::npos; at = upper.find("PWN", at + 1)) {
        size_t start = upper.rfind("EVE", at);
        if (start == std::string::npos) continue;
        for (size_t i = start; i < at; ++i) {
            unsigned char c = static_cast<unsigned char>(bytes[i]);
            if (c < 0x20 || c == 0x7F)
                return ::testing::AssertionFailure()
                       << where << ": control byte " << static_cast<int>(c) << " from the name at " << i;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_P(HostileName, NeverActsAndTheDailyCheckStaysRight) {
    const std::string hostile = "Eve" + GetParam().payload + "PWN";
    Call(hostile);

    // The second call of the same caller is refused; the next caller plays.
    const std::string replay = Call(hostile);
    EXPECT_NE(replay.find("You already played"), std::string::npos) << "the hostile caller played twice";
    const std::string bob = Call("Bob Viewer");
    EXPECT_EQ(bob.find("You already played"), std::string::npos) << "Bob was refused without playing";
    EXPECT_NE(bob.find("Top Ten"), std::string::npos) << "Bob saw the top ten";
    EXPECT_TRUE(NoControlFromTheName("Bob's line", bob));
    EXPECT_TRUE(NoControlFromTheName("the replay", replay));

    for (const char* file : {"player.dat", "brimval.BUL", "brimval.BLT", "brimvalG.BLT"}) {
        const std::string bytes = e2e::ReadFile(dir / file);
        EXPECT_TRUE(NoControlFromTheName(file, bytes));
        if (std::string(file) != "brimvalG.BLT") {
            // The door's own files hold no control but their line ends.
            std::string stripped;
            for (size_t i = 0; i < bytes.size(); ++i) {
                if (bytes.compare(i, 2, "\r\n") == 0) {
                    ++i;
                    continue;
                }
                stripped += bytes[i];
            }
            EXPECT_EQ(std::count_if(stripped.begin(), stripped.end(),
                                    [](unsigned char c) { return c < 0x20 || c == 0x7F; }),
                      0)
                << file;
        }
    }
    std::vector<std::string> names;
    ASSERT_TRUE(e2e::PlayLogWellFormed(dir.Path(), &names));
    // The refused replay may log its own entry; either way every entry is
    // whole and belongs to one of the two callers.
    ASSERT_GE(names.size(), 2u) << e2e::ReadFile(dir / "player.dat");
    EXPECT_EQ(std::count(names.begin(), names.end(), "Bob Viewer"), 1) << e2e::ReadFile(dir / "player.dat");
    EXPECT_EQ(std::count(names.begin(), names.end(), names[0]), static_cast<long>(names.size()) - 1)
        << e2e::ReadFile(dir / "player.dat");
    std::vector<e2e::TopTenEntry> list;
    ASSERT_TRUE(e2e::TopTenWellFormed(dir.Path(), &list));
    for (const auto& entry : list) EXPECT_LE(entry.score, 10000) << "a forged score: " << entry.name;
}

INSTANTIATE_TEST_SUITE_P(Names, HostileName, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
