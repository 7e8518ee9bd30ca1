// `brimwatch --today`: the door's session log read as outside input, the
// day's sessions picked out newest first, everything else counted or passed
// over; apart from the clock (the day is given) and from any terminal.
#include <gtest/gtest.h>

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "brimwatch/options.h"
#include "brimwatch/sessionlog.h"
#include "brimwatch/today.h"
#include "watch_scratch.h"

namespace {

// Log text goes in at three depths: one line through ReadLogLine, a day's lines through
// DayGatherer and FormatDay, and a file on disk through ShowDay, whose status and two output
// streams are checked. The date is a constant throughout, so results do not depend on when the
// tests run. The table cases compare the whole output text, so a change in spacing or wording
// shows up there. The last two tests cover how the log's path is chosen and how the command line
// asks for this view.
constexpr const char* Day = "2027-01-02";
// Rows must line up under this: the node ends below the last letter of NODE and the score below
// the last letter of SCORE, as in "11:40:03    10  Bob".
constexpr const char* Heading = "TIME      NODE  CALLER                     SCORE  END\n";

// `when` holds both date and time. The name goes between the quotes as given, control bytes
// included, and no line end is added, so a case can append "\r" or an extra field to make a
// damaged line.
std::string Session(const std::string& when, int node, const std::string& name, const std::string& end,
                    long score, const std::string& line = "socket") {
    return when + " node=" + std::to_string(node) + " line=" + line + " charset=utf8 name=\"" + name +
           "\" end=" + end + " answered=20 right=15 wrong=5 score=" + std::to_string(score) + " minutes=7";
}

// Lines are taken in the order given, which decides ties within one second. No file is opened
// here: "brimval.log" only supplies the name printed in the closing "see" line.
std::string Today(const std::vector<std::string>& lines, bool utf8 = true) {
    brimwatch::DayGatherer day(Day);
    for (const std::string& line : lines) day.Take(line);
    return brimwatch::FormatDay(day.Finish(), Day, "brimval.log", utf8);
}

struct LogCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::vector<std::string> lines;
    std::string shown;
};

const std::vector<LogCase>& LogCases() {
    // A line must start with the day's date to be counted. In DamagedLinesSkipped eleven lines
    // follow "Whole"; the empty one and "not a log line at all" carry no date, which leaves the 9
    // reported. Kinds with a count of zero are left out of the closing line. In the UTF-8 name
    // case the name is 8 bytes but 5 columns wide, and the padding follows the columns.
    static const std::vector<LogCase> cases = {
        {"NothingLogged", {}, "No sessions today (2027-01-02).\n"},
        {"OnlyOtherDays",
         {Session("2027-01-01 23:59:59", 1, "Late Owl", "finished", 12500),
          Session("2027-01-03 00:00:01", 1, "Clock Skew", "finished", 500)},
         "No sessions today (2027-01-02).\n"},
        {"SeveralDaysNewestFirst",
         {Session("2027-01-01 22:00:00", 1, "Yesterday", "finished", 9000),
          Session("2027-01-02 09:15:00", 2, "Ann Caller", "finished", 12500),
          Session("2027-01-02 11:40:03", 10, "Bob", "hung-up", -500, "serial"),
          Session("2027-01-02 10:02:59", 3, "Cy", "error-70", 0, "local")},
         std::string("3 sessions today (2027-01-02), newest first:\n") + Heading +
             "11:40:03    10  Bob                         -500  hung-up\n"
             "10:02:59     3  Cy                             0  error-70\n"
             "09:15:00     2  Ann Caller                 12500  finished\n"},
        {"SameSecondLaterLineFirst",
         {Session("2027-01-02 12:00:00", 1, "First", "quit", 0),
          Session("2027-01-02 12:00:00", 2, "Second", "out-of-time", 1000)},
         std::string("2 sessions today (2027-01-02), newest first:\n") + Heading +
             "12:00:00     2  Second                      1000  out-of-time\n"
             "12:00:00     1  First                          0  quit\n"},
        {"NoticesAndErrorsCountedNotShown",
         {"2027-01-02 08:00:00 node=1 notice sysop console /dev/tty9 refused: it is the caller's line",
          "2027-01-02 08:00:01 node=1 error-70 qasked.dat cannot be written",
          "2027-01-02 08:00:02 node=2 error-53 quesnu1 not found",
          "2027-01-01 08:00:02 node=2 notice yesterday's",
          Session("2027-01-02 08:01:00", 1, "Dee", "played-today", 0)},
         std::string("1 session today (2027-01-02), newest first:\n") + Heading +
             "08:01:00     1  Dee                            0  played-today\n"
             "Also in the log today: 1 notice, 2 errors; see brimval.log\n"},
        {"DamagedLinesSkipped",
         {Session("2027-01-02 13:00:00", 1, "Whole", "sysop", 3000),
          "2027-01-02 13:01:00 node=1 line=stdio charset=cp437 name=\"Torn",
          "2027-01-02 13:02:00 node=1 line=modem charset=cp437 name=\"X\" end=finished answered=1 right=1 "
          "wrong=0 score=1000 minutes=1",
          Session("2027-01-02 13:03:00", 1, "Y", "exploded", 0),
          Session("2027-01-02 25:00:00", 1, "Bad Hour", "finished", 0),
          Session("2027-01-02 13:04:00", 99999999, "Big Node", "finished", 0),
          Session("2027-01-02 13:05:00", 1, "Extra", "finished", 0) + " bonus=1",
          "2027-01-02 13:06:00 node=1 line=stdio charset=cp437 name=\"Z\" end=finished answered=x right=1 "
          "wrong=0 score=1000 minutes=1",
          "2027-01-02 13:07:00 node=1 line=stdio charset=cp437 name=\"Huge\" end=finished answered=1 right=1 "
          "wrong=0 score=12345678901234567890 minutes=1",
          "2027-01-02 garbage", "", "not a log line at all"},
         std::string("1 session today (2027-01-02), newest first:\n") + Heading +
             "13:00:00     1  Whole                       3000  sysop\n"
             "Also in the log today: 9 damaged lines (skipped); see brimval.log\n"},
        {"CrLfLineEnds",
         {Session("2027-01-02 14:00:00", 4, "Dos Lines", "no-ansi", 0) + "\r"},
         std::string("1 session today (2027-01-02), newest first:\n") + Heading +
             "14:00:00     4  Dos Lines                      0  no-ansi\n"},
        {"HostileNameCleaned",
         {Session("2027-01-02 15:00:00", 5, "Eve\x1b[2J\x07\x9b" "1m", "inactive", 0)},
         std::string("1 session today (2027-01-02), newest first:\n") + Heading +
             // Not UTF-8, so the PC's: 0x9B is its cent sign, never a CSI.
             "15:00:00     5  Eve [2J \xC2\xA2" "1m                    0  inactive\n"},
        {"Utf8NamePaddedByItsColumns",
         {Session("2027-01-02 16:00:00", 6, "Zo\xC3\xAB \xE2\x96\x88", "stopped", 1500)},
         std::string("1 session today (2027-01-02), newest first:\n") + Heading +
             "16:00:00     6  Zo\xC3\xAB \xE2\x96\x88                       1500  stopped\n"},
    };
    // A reference to a function's static: the table is built on the first call, so it is ready
    // whenever the suite's registration asks for it.
    return cases;
}

class LogTable : public ::testing::TestWithParam<LogCase> {};

TEST_P(LogTable, TheDaysSessionsAsShown) {
    EXPECT_EQ(Today(GetParam().lines), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Today, LogTable, ::testing::ValuesIn(LogCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SessionLog, ALineReadFieldByField) {
    std::string date;
    brimwatch::LoggedSession s;
    // Stops the test on failure, since the field checks below mean nothing unless the line was
    // read as a session.
    ASSERT_EQ(brimwatch::ReadLogLine("2027-01-02 09:15:00 node=2 line=serial charset=cp437 name=\"Ann O'Neil\" "
                                     "end=error-61 answered=4 right=3 wrong=1 score=2500 minutes=12",
                                     date, s),
              brimwatch::LogLine::Session);
    EXPECT_EQ(date, "2027-01-02");
    EXPECT_EQ(s.time, "09:15:00");
    EXPECT_EQ(s.node, 2);
    EXPECT_EQ(s.line, "serial");
    EXPECT_EQ(s.charset, "cp437");
    EXPECT_EQ(s.name, "Ann O'Neil");
    EXPECT_EQ(s.end, "error-61");
    EXPECT_EQ(s.answered, 4);
    EXPECT_EQ(s.right, 3);
    EXPECT_EQ(s.wrong, 1);
    EXPECT_EQ(s.score, 2500);
    EXPECT_EQ(s.minutes, 12);
    // A notice needs no text after the word. An error needs a number after the dash: "error-7 too
    // big" is an error, while "error-x" counts as damaged.
    EXPECT_EQ(brimwatch::ReadLogLine("2027-01-02 09:15:00 node=2 notice", date, s), brimwatch::LogLine::Notice);
    EXPECT_EQ(brimwatch::ReadLogLine("2027-01-02 09:15:00 node=2 error-7 too big", date, s),
              brimwatch::LogLine::Error);
    EXPECT_EQ(brimwatch::ReadLogLine("2027-01-02 09:15:00 node=2 error-x", date, s), brimwatch::LogLine::Damaged);
}

TEST(SessionLog, WithoutUtf8TheNamesAreStandIns) {
    const std::string shown =
        Today({Session("2027-01-02 16:00:00", 6, "Zo\xC3\xAB \xE2\x96\x88\x1b]0;t\x07", "finished", 0)}, false);
    EXPECT_NE(shown.find("16:00:00     6  Zoe #?]0;t?  "), std::string::npos) << shown;
    // Catches bytes above 127 whether char is signed or not: they are either negative and below
    // 32, or not below 127.
    for (const char c : shown) EXPECT_TRUE(c == '\n' || (c >= 32 && c < 127)) << static_cast<int>(c);
}

// The file itself: there, missing, not a file, with lines no log has.
class ShowDayTest : public ::testing::Test {
protected:
    // Each call uses fresh temporary files and overwrites `output` and `errors`, so a test can
    // call it several times and check only the latest run.
    int Show(const std::string& path) {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        const int status = brimwatch::ShowDay(path, Day, out, err);
        output = Read(out);
        errors = Read(err);
        return status;
    }
    // Takes over the stream: it is closed here, which also deletes the temporary file, so the
    // caller must not use it again.
    static std::string Read(std::FILE* f) {
        // Back to the start, and also the step C requires between writing a stream and reading it.
        std::rewind(f);
        std::string text;
        // An int, so that a byte of 0xFF is not mistaken for the end of the file.
        for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
        std::fclose(f);
        return text;
    }
    void Write(const std::string& name, const std::string& bytes) {
        // Binary keeps "\r\n" as given. The unnamed stream is closed at the end of this statement,
        // so the bytes are on disk before ShowDay opens the file.
        std::ofstream(dir.dir + "/" + name, std::ios::binary) << bytes;
    }
    watchtest::Scratch dir;
    std::string output, errors;
};

TEST_F(ShowDayTest, ALogFileIsReadToItsLastLine) {
    // The overlong middle line must not stop the reading, and the last session counts although its
    // line is still unfinished.
    Write("brimval.log", Session("2027-01-02 09:00:00", 1, "One", "finished", 100) + "\r\n" +
                             std::string(100000, 'x') + "\n" +
                             Session("2027-01-02 10:00:00", 2, "Two", "quit", 200));  // no line end yet
    EXPECT_EQ(Show(dir.dir + "/brimval.log"), 0);
    EXPECT_EQ(errors, "");
    EXPECT_NE(output.find("2 sessions today"), std::string::npos) << output;
    // Newest first: the 10:00 session is printed before the 09:00 one, the reverse of their order
    // in the file.
    EXPECT_LT(output.find("Two"), output.find("One")) << output;
}

TEST_F(ShowDayTest, AMissingLogIsNoSessionsAndNoProblem) {
    EXPECT_EQ(Show(dir.dir + "/brimval.log"), 0);
    EXPECT_NE(output.find("No session log at " + dir.dir + "/brimval.log yet: no sessions today (2027-01-02)"),
              std::string::npos)
        << output;
    EXPECT_EQ(errors, "");
}

TEST_F(ShowDayTest, ALogThatCannotBeReadIsAProblem) {
    ::mkdir((dir.dir + "/adir").c_str(), 0755);
    EXPECT_EQ(Show(dir.dir + "/adir"), 1);
    EXPECT_NE(errors.find("brimwatch: the session log " + dir.dir + "/adir is not a file"), std::string::npos)
        << errors;
    // Opening a FIFO for reading normally blocks until a writer comes, so the kind of file has to
    // be settled without such an open, or this test would hang.
    ASSERT_EQ(::mkfifo((dir.dir + "/fifo").c_str(), 0600), 0);
    EXPECT_EQ(Show(dir.dir + "/fifo"), 1) << "a FIFO nobody writes never holds it";
    EXPECT_NE(errors.find("is not a file"), std::string::npos) << errors;
    Write("closed.log", Session("2027-01-02 09:00:00", 1, "One", "finished", 100) + "\n");
    ::chmod((dir.dir + "/closed.log").c_str(), 0);
    const std::string closed = dir.dir + "/closed.log";
    const std::string said = "cannot read the session log " + closed + ": Permission denied";
    if (::geteuid() != 0) {
        EXPECT_EQ(Show(closed), 1);
        EXPECT_NE(errors.find(said), std::string::npos) << errors;
        EXPECT_EQ(output, "");
        return;
    }
    // Root reads any file: a user who may not read it runs the look.
    ::chmod(dir.dir.c_str(), 0755);
    // The directory was made for its owner alone. With 0755 this user can reach the file, so the
    // refusal comes from the file's own mode and not from the directory's.
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // Giving up root cannot be undone, so a child does it and the parent keeps the rights it needs
    // for cleaning up.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: once the user is changed, the process may no longer change its
        // group. Exit code 3 means the switch itself failed.
        if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(3);
        const int status = Show(closed);
        // A failed expectation in the child would not reach the parent's results, so each check
        // has its own exit code. _exit also skips destructors, which keeps the child from removing
        // the scratch directory under the parent.
        if (status != 1) ::_exit(4);
        if (errors.find(said) == std::string::npos) ::_exit(5);
        ::_exit(output.empty() ? 0 : 6);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "4: not a failure, 5: not the reason, 6: sessions shown";
}

TEST(SessionLog, ThePathFromTheCommandLineTheEnvironmentOrTheDoorDirectory) {
    ::setenv("RERUDIRAR_LOG", "/var/log/brimval.log", 1);
    // Checked while the variable is set, to show that a path from the command line wins over it.
    EXPECT_EQ(brimwatch::SessionLogPath("mine.log"), "mine.log");
    EXPECT_EQ(brimwatch::SessionLogPath(""), "/var/log/brimval.log");
    ::unsetenv("RERUDIRAR_LOG");
    EXPECT_EQ(brimwatch::SessionLogPath(""), "brimval.log");
}

TEST(SessionLog, TodayOnTheCommandLine) {
    struct Case {
        std::vector<const char*> args;
        brimwatch::Parsed parsed;
        std::string log;
        // A part of the expected message, looked up with find; it is left empty where parsing
        // succeeds and is not checked there.
        const char* why;
    } cases[] = {
        {{"--today"}, brimwatch::Parsed::Run, "", ""},
        {{"--today", "--log", "/srv/x.log"}, brimwatch::Parsed::Run, "/srv/x.log", ""},
        {{"--log=y.log", "--today"}, brimwatch::Parsed::Run, "y.log", ""},
        {{"--today", "--log"}, brimwatch::Parsed::Bad, "", "--log needs the session log's path"},
        {{"--log", "x.log"}, brimwatch::Parsed::Bad, "", "--log is for --today"},
        {{"--today", "3"}, brimwatch::Parsed::Bad, "", "--today shows the session log"},
        {{"--today", "--follow"}, brimwatch::Parsed::Bad, "", "--today shows the session log"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"brimwatch"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // New for each case, so a path or flag from an earlier case cannot make a later one pass.
        brimwatch::Options options;
        std::string why;
        const auto parsed = brimwatch::ParseOptions(static_cast<int>(argv.size()), argv.data(), options, why);
        ASSERT_EQ(parsed, c.parsed) << argv[1];
        if (parsed == brimwatch::Parsed::Bad) {
            EXPECT_NE(why.find(c.why), std::string::npos) << argv[1] << ": " << why;
            // After a refusal only the message is checked, not what the options hold.
            continue;
        }
        EXPECT_TRUE(options.today);
        EXPECT_EQ(options.logPath, c.log);
    }
}

}  // namespace
