// BBSDEV.DRP names the caller's serial device by path, and the door opens it
// read-write: only a terminal device may be one. A file (a system file, when
// the door runs as root), /dev/zero (input without end) or a directory is
// refused with error 81 naming the line, before a byte is written, and the
// file is as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/E2eFiles.h"
#include "support/PtyDoor.h"

namespace {

struct NotATerminal {
    const char* name;
    const char* device;  // "@FILE@": a file in the door directory
};

class BbsDevSerial : public ::testing::TestWithParam<NotATerminal> {};

TEST_P(BbsDevSerial, OnlyATerminalDeviceIsTheCallersLine) {
    e2e::ScratchDir dir;
    e2e::MakeQuestionBank(dir.Path());
    e2e::MakeScreens(dir.Path());
    e2e::MakeConfig(dir.Path(), dir / "BBSDEV.DRP");
    const std::string precious = "passwd-like: root:x:0:0\n";
    e2e::WriteFile(dir / "precious", precious);
    std::string device = GetParam().device;
    if (device == "@FILE@") device = dir / "precious";
    if (device == "@DIR@") device = dir.Path();
    const std::string drop = e2e::CrLfLines({"1.0", "serial", device, "Eni Dev", "u-77", "80", "25", "Y",
                                             "N", "", "", "CP437", "en", "ENiGMA 0.3", "Night Owl", "Sam",
                                             "20", "3", "N"});
    e2e::WriteFile(dir / "BBSDEV.DRP", drop);

    e2e::DoorRun run;
    run.workDir = dir.Path();
    run.args = {"brimval.cfg"};
    run.line = e2e::CallerLine::None;
    run.env["BBSDEV_DRP"] = dir / "BBSDEV.DRP";
    run.fakeTime = "@2026-12-22 10:00:00 x20";  // the error's pause, fast
    e2e::PtyDoor door(run);
    ASSERT_TRUE(door.WaitForExit(5000)) << "still running: " << door.Dump();
    EXPECT_EQ(door.ExitCode(), 0);
    const std::string log = e2e::ReadFile(dir / "ZUDEZU.ERR");
    EXPECT_NE(log.find("ReruDirar: ERROR #  81"), std::string::npos) << log;
    EXPECT_NE(door.ErrorOutput().find("line 3: serial device"), std::string::npos) << door.ErrorOutput();
    EXPECT_NE(door.ErrorOutput().find("is not a terminal device"), std::string::npos) << door.ErrorOutput();
    EXPECT_EQ(e2e::ReadFile(dir / "precious"), precious) << "not a byte written over it";
    EXPECT_EQ(e2e::ReadFile(dir / "BBSDEV.DRP"), drop);
}

INSTANTIATE_TEST_SUITE_P(Devices, BbsDevSerial,
                         ::testing::Values(NotATerminal{"RegularFile", "@FILE@"},
                                           NotATerminal{"DevZero", "/dev/zero"},
                                           NotATerminal{"DevNull", "/dev/null"},
                                           NotATerminal{"Directory", "@DIR@"},
                                           NotATerminal{"Missing", "/dev/no-such-tty"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
