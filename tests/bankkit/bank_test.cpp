// The question-bank tool: the record layout, the source form, the checks, and
// the sample bank that ships with the door.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "bankkit/bank.h"
#include "support/Programs.h"

namespace fs = std::filesystem;

namespace {

struct RunResult {
    int code;
    std::string out, err;
};

// Runs the real brimbank with its output captured.
RunResult RunBank(const std::string& args, const fs::path& dir) {
    fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    std::string cmd = e2e::ProgramCommand("brimbank") + " " + args + " >" + out.string() +
                      " 2>" + err.string();
    int status = std::system(cmd.c_str());
    auto slurp = [](const fs::path& p) {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
}

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void Spit(const fs::path& p, const std::string& s) {
    std::ofstream out(p, std::ios::binary);
    out << s;
}

class BankTool : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/brimbank-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// n canonical questions with the right letter rotating over A, B, C.
std::vector<bank::Question> Sample(int n) {
    std::vector<bank::Question> qs;
    for (int i = 0; i < n; ++i) {
        bank::Question q;
        q.text = "Question number " + std::to_string(i + 1) + "?";
        q.a = "Alpha " + std::to_string(i);
        q.b = "Bravo " + std::to_string(i);
        q.c = "Charlie " + std::to_string(i);
        q.right = std::string(1, "ABC"[i % 3]);
        q.file = i / 10 + 1;
        q.record = i % 10 + 1;
        qs.push_back(q);
    }
    return qs;
}

}  // namespace

TEST(BankRecord, FieldsSitAtTheirOffsets) {
    bank::Question q{"What is 2+2?", "Four", "Five", "Six", "A"};
    std::string r = bank::PackRecord(q);
    ASSERT_EQ(r.size(), 166u);
    EXPECT_EQ(r.substr(0, 12), "What is 2+2?");
    EXPECT_EQ(r.substr(12, 63), std::string(63, ' '));
    EXPECT_EQ(r.substr(75, 4), "Four");
    EXPECT_EQ(r.substr(105, 4), "Five");
    EXPECT_EQ(r.substr(135, 3), "Six");
    EXPECT_EQ(r[165], 'A');
    bank::Question back = bank::UnpackRecord(r);
    EXPECT_EQ(back.text, q.text);
    EXPECT_EQ(back.c, "Six");
    EXPECT_EQ(back.right, "A");
}

TEST_F(BankTool, SourceToBankToSourceGivesTheSourceBack) {
    std::string source = bank::FormatSource(Sample(300));
    Spit(dir / "q.txt", source);
    RunResult built = RunBank("build " + (dir / "q.txt").string() + " " + (dir / "bank").string(), dir);
    ASSERT_EQ(built.code, 0) << built.err;
    for (int f = 1; f <= 30; ++f)
        EXPECT_EQ(fs::file_size(dir / "bank" / ("quesnu" + std::to_string(f))), 1660u);
    // Record 3 of file 7 is question 63, at byte 332.
    std::string f7 = Slurp(dir / "bank" / "quesnu7");
    EXPECT_EQ(f7.substr(332, 19), "Question number 63?");
    RunResult printed = RunBank("print " + (dir / "bank").string(), dir);
    EXPECT_EQ(printed.code, 0) << printed.err;
    EXPECT_EQ(printed.out, source);
    EXPECT_EQ(RunBank("check " + (dir / "bank").string(), dir).code, 0);
}

TEST_F(BankTool, BadSourceIsNamedByLineAndNothingIsWritten) {
    std::string longQ(76, 'x');
    std::string source =
        "Q: " + longQ + "\nA: a\nB: b\nC: c\nRight: A\n\n"                // line 1: too long
        "Q: Fine?\nA: a\nB: " + std::string(31, 'b') + "\nC: c\nRight: B\n\n"  // line 7
        "Q: Letter?\nA: a\nB: b\nC: c\nRight: D\n\n"                      // line 13
        "Q: fine?\nA: a\nB: b\nC: c\nRight: C\n";                         // line 19: duplicate
    Spit(dir / "q.txt", source);
    RunResult r = RunBank("build " + (dir / "q.txt").string() + " " + (dir / "bank").string(), dir);
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("line 1 (quesnu1 record 1): question longer than 75"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("line 7 (quesnu1 record 2): answer B longer than 30"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("line 13 (quesnu1 record 3): the right letter is \"D\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("line 19 (quesnu1 record 4): same question as"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "bank" / "quesnu1"));
}

TEST_F(BankTool, CheckNamesFileAndRecordOfEachFault) {
    std::string source = bank::FormatSource(Sample(300));
    Spit(dir / "q.txt", source);
    ASSERT_EQ(RunBank("build " + (dir / "q.txt").string() + " " + (dir / "bank").string(), dir).code, 0);
    fs::path b = dir / "bank";
    std::string f2 = Slurp(b / "quesnu2");
    f2[166 * 4 + 165] = 'x';                                  // record 5: bad letter
    std::fill(f2.begin() + 166 * 7, f2.begin() + 166 * 8, ' '); // record 8: blank
    Spit(b / "quesnu2", f2);
    std::string f3 = Slurp(b / "quesnu3");
    Spit(b / "quesnu3", f3.substr(0, 166 * 9));               // short: 9 records
    std::string f4 = Slurp(b / "quesnu4");
    std::copy(f2.begin(), f2.begin() + 75, f4.begin());       // record 1 repeats quesnu2 record 1
    Spit(b / "quesnu4", f4);
    fs::remove(b / "quesnu30");
    RunResult r = RunBank("check " + b.string(), dir);
    EXPECT_NE(r.code, 0);
    for (const char* want : {"quesnu2 record 5: the right letter is \"x\"",
                             "quesnu2 record 8: blank record", "quesnu3: holds 9 records, not 10",
                             "quesnu4 record 1: same question as quesnu2 record 1",
                             "quesnu30: file missing"})
        EXPECT_NE(r.err.find(want), std::string::npos) << want << "\n" << r.err;
}

TEST_F(BankTool, FailedBuildLeavesTheOldBankWhole) {
    Spit(dir / "q.txt", bank::FormatSource(Sample(300)));
    fs::path b = dir / "bank";
    ASSERT_EQ(RunBank("build " + (dir / "q.txt").string() + " " + b.string(), dir).code, 0);
    std::string before = Slurp(b / "quesnu1");
    // A new source with one bad question anywhere changes nothing on disk.
    auto qs = Sample(300);
    qs[0].text = "Changed?";
    qs[299].right = "Z";
    Spit(dir / "q2.txt", bank::FormatSource(qs));
    EXPECT_NE(RunBank("build " + (dir / "q2.txt").string() + " " + b.string(), dir).code, 0);
    EXPECT_EQ(Slurp(b / "quesnu1"), before);
    // A read-only bank directory: the build fails and the old files stay.
    if (geteuid() != 0) {
        chmod(b.c_str(), 0555);
        EXPECT_NE(RunBank("build " + (dir / "q.txt").string() + " " + b.string(), dir).code, 0);
        chmod(b.c_str(), 0755);
        EXPECT_EQ(Slurp(b / "quesnu1"), before);
    }
}

TEST_F(BankTool, SampleBankPassesWithLettersSpreadAndQuestionsDistinct) {
    fs::path src = fs::path(BRIM_SOURCE_DIR) / "data" / "questions.txt";
    RunResult built = RunBank("build " + src.string() + " " + (dir / "bank").string(), dir);
    ASSERT_EQ(built.code, 0) << built.err;
    RunResult checked = RunBank("check " + (dir / "bank").string(), dir);
    EXPECT_EQ(checked.code, 0) << checked.err;
    std::vector<bank::Problem> problems;
    auto qs = bank::ReadBank((dir / "bank").string(), problems);
    EXPECT_TRUE(problems.empty());
    ASSERT_EQ(qs.size(), 300u);
    std::map<std::string, int> letters;
    for (const auto& q : qs) ++letters[q.right];
    EXPECT_EQ(letters["A"], 100);
    EXPECT_EQ(letters["B"], 100);
    EXPECT_EQ(letters["C"], 100);
}

namespace {

// A process id no process has now: a child's, once it has ended.
pid_t GonePid() {
    pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

}  // namespace

// A bank file that is a link (a bank shared by several doors) is written
// through the link, which stays; an old file keeps its permission bits and a
// new one is 0644.
TEST_F(BankTool, FollowsLinksAndKeepsThePermissions) {
    Spit(dir / "q.txt", bank::FormatSource(Sample(300)));
    fs::path b = dir / "bank", shared = dir / "shared";
    fs::create_directories(b);
    fs::create_directories(shared);
    Spit(shared / "quesnu1", "old");
    chmod((shared / "quesnu1").c_str(), 0640);
    fs::create_symlink(shared / "quesnu1", b / "quesnu1");
    ASSERT_EQ(RunBank("build " + (dir / "q.txt").string() + " " + b.string(), dir).code, 0);
    EXPECT_TRUE(fs::is_symlink(b / "quesnu1"));
    EXPECT_EQ(Slurp(shared / "quesnu1").size(), Slurp(b / "quesnu2").size());
    EXPECT_EQ(ModeOf(shared / "quesnu1"), 0640u);
    EXPECT_EQ(ModeOf(b / "quesnu2"), 0644u);
    EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1);
    for (const auto& e : fs::directory_iterator(b))
        EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
}

// What a build killed half way left beside the bank's files is swept.
TEST_F(BankTool, SweepsTheLeftoversOfAKilledBuild) {
    Spit(dir / "q.txt", bank::FormatSource(Sample(300)));
    fs::path b = dir / "bank";
    fs::create_directories(b);
    fs::path stale = b / (".quesnu3." + std::to_string(GonePid()) + ".0.tmp");
    Spit(stale, "half");
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::minutes(10));
    ASSERT_EQ(RunBank("build " + (dir / "q.txt").string() + " " + b.string(), dir).code, 0);
    EXPECT_FALSE(fs::exists(stale));
}
