// The caller's modem drops the line: while the door waits for a key, while
// it sends a long screen, and during a sysop chat. Each time the door ends
// by itself at once, tells the sysop, and hands DOOR.SYS back to the BBS.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "e2e/sysop_fixture.h"

namespace {

namespace xterm = e2e::xterm;

enum class DropAt { KeyWait, LongScreen, Chat };

struct DropCase {
    const char* name;
    DropAt at;
    e2e::CallerLine line;
    const char* minutesLeft;  // DOOR.SYS line 19 afterwards
};

void PrintTo(const DropCase& dc, std::ostream* out) { *out << dc.name; }

class CarrierLossTest : public SysopDoorTest, public ::testing::WithParamInterface<DropCase> {
protected:
    void SetUp() override {
        SysopDoorTest::SetUp();
        if (IsSkipped()) return;
        // Written back upper-cased: shows that the door wrote the file.
        doorSys[19] = "gr";
        e2e::WriteFile(dir / "DOOR.SYS", e2e::CrLfLines(doorSys));
    }

    // An animation-style screen (it moves the cursor) of nearly a megabyte,
    // the most a screen file may hold, sent in one piece.
    void MakeLongOpeningScreen() {
        std::string screen = "\x1b[1;1HLONG-SCREEN-TOP\x1b[6n\x1b[A\r\n";
        for (int line = 0; line < 20000; ++line)
            screen += "\x1b[1;33mline " + std::to_string(line) + " of a long opening screen\r\n";
        screen += "\x1b[12;30HLONG-SCREEN-END\r\n";
        e2e::WriteFile(dir / "open.ans", screen);
    }
};

TEST_P(CarrierLossTest, EndsAtOnceAndHandsTheDropFileBack) {
    const DropCase& dc = GetParam();
    switch (dc.at) {
        case DropAt::KeyWait:
            ToFirstQuestion(dc.line);
            // The sysop's extra five minutes go back to the BBS too.
            door->SysopType(xterm::Up);
            ASSERT_TRUE(WaitTimeLeft(65));
            break;
        case DropAt::LongScreen: {
            MakeLongOpeningScreen();
            Launch(dc.line);
            // The screen asks for the cursor position at its top; with its
            // answer the caller holds the output (XOFF: the line has XON/XOFF
            // flow control), so the door is still sending when the line drops.
            door->CallerScreen().OnReply([this](const std::string& reply) {
                door->Type(reply);
                if (door->CallerBytes().find("LONG-SCREEN-TOP") != std::string::npos)
                    door->Type("\x13");
            });
            ASSERT_TRUE(e2e::WaitUntil(*door, [&] {
                return door->CallerBytes().find("LONG-SCREEN-TOP") != std::string::npos;
            })) << door->Dump();
            // Whatever was under way when the caller's XOFF arrived.
            door->Pump(0);
            RecordProperty("long_screen_bytes_received", static_cast<int>(door->CallerBytes().size()));
            break;
        }
        case DropAt::Chat:
            ToFirstQuestion(dc.line);
            door->SysopType(xterm::F10);
            ASSERT_TRUE(door->WaitForText("Sysop CHAT active at")) << door->Dump();
            door->Type("Are you still th");
            ASSERT_TRUE(door->WaitForSysopText("Are you still th")) << door->Dump();
            break;
    }

    const auto dropped = std::chrono::steady_clock::now();
    door->HangUp();
    ASSERT_TRUE(door->WaitForExit(1000)) << door->Dump();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - dropped);
    RecordProperty("exit_after_hangup_ms", static_cast<int>(took.count()));
    EXPECT_EQ(door->ExitCode(), 0);

    EXPECT_TRUE(e2e::SysopShowsAt(*door, 10, 20, "Carrier lost ... Loading Night Owl BBS"))
        << door->Dump();
    EXPECT_EQ(door->SysopScreen().Fore(10, 20), 12);
    EXPECT_EQ(door->SysopScreen().Fore(10, 37), 11);
    if (dc.at == DropAt::LongScreen) {
        // The line dropped before the screen reached its end.
        EXPECT_EQ(door->CallerBytes().find("LONG-SCREEN-END"), std::string::npos);
    }

    EXPECT_EQ(e2e::FileLines(dir / "DOOR.SYS"), DoorSysWith({{19, dc.minutesLeft}, {20, "GR"}}));
    EXPECT_FALSE(e2e::FileThere(dir / "player.dat"));
    EXPECT_FALSE(e2e::FileThere(dir / "ZUDEZU.ERR")) << e2e::ReadFile(dir / "ZUDEZU.ERR");
}

INSTANTIATE_TEST_SUITE_P(
    Drops, CarrierLossTest,
    ::testing::Values(DropCase{"KeyWait", DropAt::KeyWait, e2e::CallerLine::Direct, "65"},
                      DropCase{"KeyWaitFossil", DropAt::KeyWait, e2e::CallerLine::Stdio, "65"},
                      DropCase{"LongScreen", DropAt::LongScreen, e2e::CallerLine::Direct, "60"},
                      DropCase{"Chat", DropAt::Chat, e2e::CallerLine::Direct, "60"},
                      DropCase{"ChatFossil", DropAt::Chat, e2e::CallerLine::Stdio, "60"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
