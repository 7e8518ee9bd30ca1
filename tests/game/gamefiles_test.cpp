// The configuration line 5 and the daily-play log.
#include "game/gamefiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "game_fixture.h"
#include "os/doorfault.h"
#include "files/files.h"
#include "support/E2eFiles.h"
#include "zudezu/doorstate.h"

namespace gametest {
namespace {

class GameFilesTest : public GameTest {};

struct CountCase {
    const char* line5;
    int16_t count;
};

TEST_F(GameFilesTest, QuestionsPerDayFromLineFive) {
    const CountCase cases[] = {
        {"20", 20},
        {"  15", 15},
        {"12abc", 12},
        {"2.5", 2},
        {"3.5", 4},
        {"7,5", 7},
        {"300", 300},
        {"32767", 32767},
        // No usable count: the installer's default instead of an endless quiz.
        {"", 20},
        {"abc", 20},
        {"0", 20},
        {"-3", 20},
        {"0.4", 20},
    };
    for (const CountCase& c : cases) {
        PutConfig(c.line5);
        EXPECT_EQ(ReadQuestionsPerDay(), c.count) << '"' << c.line5 << '"';
    }
}

// The node's configuration the door was started with, not brimval.cfg; and
// a node configuration alone is enough.
TEST_F(GameFilesTest, QuestionsComeFromTheConfigurationStartedWith) {
    PutConfig("20");
    e2e::WriteFile("node1.cfg", e2e::CrLfLines({"DOOR.SYS", "BBS", "A", "B", "3"}));
    Door.ConfigPath = "NODE1.CFG";
    EXPECT_EQ(ReadQuestionsPerDay(), 3);
    std::remove("brimval.cfg");
    EXPECT_EQ(ReadQuestionsPerDay(), 3);
    Door.ConfigPath.clear();
    e2e::WriteFile("brimval.cfg", e2e::CrLfLines({"DOOR.SYS", "BBS", "A", "B", "7"}));
    EXPECT_EQ(ReadQuestionsPerDay(), 7);
}

// A node file of four lines (all start-up reads) leaves the count to
// brimval.cfg; a file of five keeps its own. Without a fifth line anywhere the
// error names both files.
TEST_F(GameFilesTest, FourLineNodeFileTakesTheCountFromBrimvalCfg) {
    const std::vector<std::string> four = {"DOOR.SYS", "BBS", "A", "B"};
    auto with = [&](const char* line5) {
        std::vector<std::string> lines = four;
        lines.push_back(line5);
        return e2e::CrLfLines(lines);
    };
    struct Case {
        const char* what;
        const char* startedWith;
        std::optional<std::string> node, shared;  // nullopt: no such file
        int count;         // 0: a fault instead
        int fault;
        const char* says;  // in the fault's text
    };
    const Case cases[] = {
        {"five lines of its own", "NODE2.CFG", with("3"), with("7"), 3, 0, ""},
        {"four lines", "NODE2.CFG", e2e::CrLfLines(four), with("7"), 7, 0, ""},
        {"four lines, Ctrl-Z after", "NODE2.CFG", e2e::CrLfLines(four) + "\x1a" "9\r\n", with("8"), 8,
         0, ""},
        {"four lines, shared count 0", "NODE2.CFG", e2e::CrLfLines(four), with("0"), 20, 0, ""},
        {"four lines, shared count too large", "NODE2.CFG", e2e::CrLfLines(four), with("32768"), 0,
         err::Overflow, ""},
        {"four lines, no brimval.cfg", "NODE2.CFG", e2e::CrLfLines(four), std::nullopt, 0,
         err::InputPastEnd, "NODE2.CFG has fewer than 5 lines and there is no brimval.cfg"},
        {"four lines in both", "NODE2.CFG", e2e::CrLfLines(four), e2e::CrLfLines(four), 0,
         err::InputPastEnd, "NODE2.CFG and brimval.cfg have fewer than 5 lines"},
        {"brimval.cfg itself, named in capitals", "BRIMVAL.CFG", std::nullopt,
         e2e::CrLfLines(four), 0, err::InputPastEnd, "BRIMVAL.CFG has fewer than 5 lines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove("node2.cfg");
        std::remove("brimval.cfg");
        if (c.node) Put("node2.cfg", *c.node);
        if (c.shared) Put("brimval.cfg", *c.shared);
        Door.ConfigPath = c.startedWith;
        try {
            EXPECT_EQ(ReadQuestionsPerDay(), c.count);
            EXPECT_EQ(c.fault, 0) << "no fault raised";
        } catch (const DoorFault& f) {
            EXPECT_EQ(f.Number(), c.fault) << f.what();
            EXPECT_EQ(f.Place(), c.fault == err::Overflow ? 1302 : 1301);
            EXPECT_NE(std::string(f.what()).find(c.says), std::string::npos) << f.what();
        }
    }
}

TEST_F(GameFilesTest, BadConfigurationIsAFault) {
    auto number = [] {
        try {
            ReadQuestionsPerDay();
        } catch (const DoorFault& f) {
            return static_cast<int>(f.Number());
        }
        return 0;
    };
    PutConfig("32768");
    EXPECT_EQ(number(), err::Overflow);
    PutConfig("-40000");
    EXPECT_EQ(number(), err::Overflow);
    Put("brimval.cfg", "C:\\DOOR.SYS\r\nBBS\r\nAda\r\nLovelace\r\n");
    EXPECT_EQ(number(), err::InputPastEnd);
    std::filesystem::remove("brimval.cfg");
    EXPECT_EQ(number(), err::FileNotFound);
}

TEST_F(GameFilesTest, RecordPlayAppendsQuotedDateAndName) {
    clock.date = "12-21-2026";
    RecordPlay("John Smith");
    clock.date = "12-22-2026";
    RecordPlay("Mary, Jones");
    EXPECT_EQ(Get("player.dat"),
              "\"12-21-2026\"\r\n\"John Smith\"\r\n\"12-22-2026\"\r\n\"Mary, Jones\"\r\n");
}

TEST_F(GameFilesTest, PlayedTodayOnlyForTodayAndTheExactName) {
    EXPECT_FALSE(HasPlayedToday("John Smith"));  // no log at all
    clock.date = "12-21-2026";
    RecordPlay("John Smith");
    clock.date = "12-22-2026";
    EXPECT_FALSE(HasPlayedToday("John Smith"));  // yesterday's entry
    RecordPlay("Mary, Jones");
    RecordPlay("John Smith");
    RecordPlay("Ann Other");
    EXPECT_TRUE(HasPlayedToday("John Smith"));
    EXPECT_TRUE(HasPlayedToday("Mary, Jones"));
    EXPECT_FALSE(HasPlayedToday("JOHN SMITH"));
    EXPECT_FALSE(HasPlayedToday("John Smit"));
    EXPECT_FALSE(HasPlayedToday("Mary"));
}

// Entries cut short (a write that failed midway before appends were cut
// back, a node killed) are skipped; the entries after them pair up as
// written, so nobody plays twice and nobody is refused for another's entry.
TEST_F(GameFilesTest, TornEntriesAreSkippedNotPairedAcross) {
    struct Case {
        const char* what;
        std::string log;
        std::vector<std::pair<std::string, std::string>> entries;
    } cases[] = {
        {"whole entries", "\"12-22-2026\"\r\n\"Ada L\"\r\n\"12-22-2026\"\r\n\"Bob\"\r\n",
         {{"12-22-2026", "Ada L"}, {"12-22-2026", "Bob"}}},
        {"cut in the name",
         "\"12-23-2026\"\r\n\"Ada L\r\n\"12-23-2026\"\r\n\"Bob\"\r\n\"12-23-2026\"\r\n\"Cy\"\r\n",
         {{"12-23-2026", "Bob"}, {"12-23-2026", "Cy"}}},
        {"cut in the date", "\"12-2\r\n\"12-23-2026\"\r\n\"Bob\"\r\n", {{"12-23-2026", "Bob"}}},
        {"cut after the date line", "\"12-23-2026\"\r\n\"12-23-2026\"\r\n\"Bob\"\r\n",
         {{"12-23-2026", "Bob"}}},
        {"cut in the date line's end", "\"12-23-2026\"\r\r\n\"12-23-2026\"\r\n\"Bob\"\r\n",
         {{"12-23-2026", "Bob"}}},
        {"a blank line between", "\"12-23-2026\"\r\n\r\n\"Bob\"\r\n", {{"12-23-2026", "Bob"}}},
        {"a name with a comma", "\"12-23-2026\"\r\n\"Smith, John\"\r\n",
         {{"12-23-2026", "Smith, John"}}},
        {"unquoted items", "12-23-2026\r\n  Bob  \r\n", {{"12-23-2026", "Bob"}}},
    };
    for (const Case& c : cases) {
        PlayEntryReader reader;
        std::vector<std::pair<std::string, std::string>> got;
        for (const std::string& line : files::SplitLines(c.log))
            if (std::optional<PlayEntry> e = reader.Line(line)) got.push_back({e->Date, e->Name});
        EXPECT_EQ(got, c.entries) << c.what;
    }
}

// The measured case: a short write left half an entry; the next caller's
// entry and the check after it are as if it were not there.
TEST_F(GameFilesTest, PlayedTodayAfterATornEntry) {
    clock.date = "12-23-2026";
    Put("player.dat", "\"12-23-2026\"\r\n\"Ada L");
    RecordPlay("Bob");
    EXPECT_EQ(Get("player.dat"), "\"12-23-2026\"\r\n\"Ada L\r\n\"12-23-2026\"\r\n\"Bob\"\r\n");
    EXPECT_TRUE(HasPlayedToday("Bob"));
    EXPECT_FALSE(HasPlayedToday("Ada L"));
    EXPECT_FALSE(HasPlayedToday("12-23-2026"));
    RecordPlay("Ada L");
    EXPECT_TRUE(HasPlayedToday("Ada L"));
}

TEST_F(GameFilesTest, QuotedItems) {
    EXPECT_EQ(ReadQuotedItems("\"a, b\"\r\n  plain  ,next\r\n\"\"\r\n\"x\" junk\r\nlast"),
              (std::vector<std::string>{"a, b", "plain", "next", "", "x", "last"}));
}

// A log of a million entries is read a line at a time: memory stays flat
// (the file is over 30 MB) and the entry at its very end is still found.
TEST_F(GameFilesTest, MillionEntryLogReadInFlatMemory) {
    {
        std::ofstream log("player.dat", std::ios::binary);
        for (int k = 0; k < 1000000; ++k)
            log << "\"12-21-2026\"\r\n\"Caller number " << k << "\"\r\n";
        log << "\"" << clock.DateText() << "\"\r\n\"Ada Lovelace\"\r\n";
    }
    ASSERT_GT(std::filesystem::file_size("player.dat"), 30u * 1024 * 1024);
    long growth = PeakGrowthKb([] { return HasPlayedToday("Ada Lovelace"); });
    ASSERT_GE(growth, 0) << "the log was not read to its end";
    RecordProperty("peak_growth_kb", static_cast<int>(growth));
    EXPECT_LT(growth, 4 * 1024) << "kilobytes";
    EXPECT_FALSE(HasPlayedToday("Caller number 7"));  // yesterday's
}

// Ctrl-Z ends the log: an entry after it is no entry.
TEST_F(GameFilesTest, LogEndsAtDosEndOfFileMark) {
    Put("player.dat", "\"" + clock.DateText() + "\"\r\n\"Ada\"\r\n\x1a\"" + clock.DateText() +
                          "\"\r\n\"Bob\"\r\n");
    EXPECT_TRUE(HasPlayedToday("Ada"));
    EXPECT_FALSE(HasPlayedToday("Bob"));
}

}  // namespace
}  // namespace gametest
