// The door check's lines fitted below the installer's closing lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/doorcheck.h"

using installer::FitLines;

TEST(DoorCheckLines, FitWhenThereIsRoomAndWrapAtTheWidth) {
    const std::vector<std::string> lines = {std::string(100, 'a'), "brimval --check: all is well"};
    const std::vector<std::string> rows = FitLines(lines, 5, 80);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], std::string(80, 'a'));
    EXPECT_EQ(rows[1], std::string(20, 'a'));
    EXPECT_EQ(rows[2], "brimval --check: all is well");
}

TEST(DoorCheckLines, TooManyKeepTheFirstSayHowManyMoreAndEndWithTheVerdict) {
    std::vector<std::string> lines;
    for (int k = 1; k <= 6; ++k) lines.push_back("problem " + std::to_string(k));
    lines.push_back("brimval --check: 6 problems in /door");
    const std::vector<std::string> rows = FitLines(lines, 4, 80);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "problem 1");
    EXPECT_EQ(rows[1], "problem 2");
    EXPECT_EQ(rows[2], "4 more lines: run brimval --check brimval.cfg to read them all");
    EXPECT_EQ(rows[3], "brimval --check: 6 problems in /door");

    // A line that would not fit whole is left out, not cut.
    const std::vector<std::string> wide = {"p1", std::string(150, 'x'), "verdict"};
    const std::vector<std::string> some = FitLines(wide, 3, 80);
    EXPECT_EQ(some, (std::vector<std::string>{"p1", "1 more line: run brimval --check brimval.cfg to read them all",
                                               "verdict"}));
    // One row: the verdict alone.
    EXPECT_EQ(FitLines(lines, 1, 80), std::vector<std::string>{"brimval --check: 6 problems in /door"});
    EXPECT_TRUE(FitLines(lines, 0, 80).empty());
}

TEST(DoorCheckLines, TheDoorIsTheBrimvalBesideTheInstaller) {
    EXPECT_EQ(installer::DoorProgramBeside("/usr/games/instbrim"), "/usr/games/brimval");
    EXPECT_EQ(installer::DoorProgramBeside("instbrim"), "./brimval");
}
