// Standard error merged into standard output on pipes, where the drop file
// (not "/FD") puts the caller: the door's notices, the sysop's paths among
// them, never reach the caller; they are in ZUDEZU.ERR.
#include <gtest/gtest.h>

#include <string>

#include "support/E2eFiles.h"
#include "support/PtyDoor.h"

namespace {

TEST(ErrorStream, MergedIntoTheCallersStreamsItSaysNothingThere) {
    e2e::ScratchDir dir;
    e2e::MakeQuestionBank(dir.Path());
    e2e::MakeScreens(dir.Path());
    e2e::MakeConfig(dir.Path(), dir / "BBSDEV.DRP");
    e2e::WriteFile(dir / "BBSDEV.DRP",
                   e2e::CrLfLines({"1.0", "stdio", "", "Eni Dev", "u-77", "80", "25", "Y", "N", "", "",
                                   "CP437", "en", "ENiGMA 0.3", "Night Owl", "Sam", "20", "3", "N"}));
    e2e::DoorRun run;
    run.workDir = dir.Path();
    run.args = {"brimval.cfg"};
    run.line = e2e::CallerLine::Pipes;
    run.errorOnCallerLine = true;
    run.env["BBSDEV_DRP"] = dir / "BBSDEV.DRP";
    // A notice that names one of the sysop's paths.
    run.env["RERUDIRAR_CONSOLE"] = "/srv/sysop-only/console";
    e2e::PtyDoor door(run);
    ASSERT_TRUE(door.WaitForText("OPENING")) << door.Dump();
    door.Signal(SIGTERM);
    ASSERT_TRUE(door.WaitForExit()) << door.Dump();
    EXPECT_EQ(door.CallerBytes().find("brimval:"), std::string::npos) << door.CallerBytes();
    EXPECT_EQ(door.CallerBytes().find("/srv/sysop-only"), std::string::npos);
    EXPECT_NE(e2e::ReadFile(dir / "ZUDEZU.ERR").find("/srv/sysop-only/console cannot be opened"),
              std::string::npos)
        << "the sysop still hears it";
}

}  // namespace
