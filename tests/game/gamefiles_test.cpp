// The configuration line 5 and the daily-play log.
#include "game/gamefiles.h"

#include <gtest/gtest.h>

#include "game_fixture.h"
#include "platform/DoorFault.h"
#include "platform/Files.h"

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
