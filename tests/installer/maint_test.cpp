// brimaint clears the daily-play log, and says so plainly when it cannot.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/Programs.h"

namespace fs = std::filesystem;

namespace {

class Maint : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/brimaint-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override {
        fs::remove_all(dir);
        fs::remove(Outside("out"));
        fs::remove(Outside("err"));
    }

    int Run(std::string& err, std::string* out = nullptr) {
        std::string cmd = "cd " + dir.string() + " && " + e2e::ProgramCommand("brimaint") + " >" +
                          Outside("out") + " 2>" + Outside("err");
        int status = std::system(cmd.c_str());
        err = Slurp(Outside("err"));
        if (out) *out = Slurp(Outside("out"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Beside the directory, so the output files are not in the listing.
    std::string Outside(const std::string& what) const { return dir.string() + "." + what; }
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir;
};

}  // namespace

TEST_F(Maint, RemovesTheLogAndLeavesNoneWhenThereWasNone) {
    std::string err;
    {
        std::ofstream(dir / "player.dat") << "\"12-21-2026\"\r\n\"John Smith\"\r\n";
    }
    EXPECT_EQ(Run(err), 0) << err;
    EXPECT_FALSE(fs::exists(dir / "player.dat"));
    EXPECT_EQ(Run(err), 0) << err;
    EXPECT_FALSE(fs::exists(dir / "player.dat"));
    EXPECT_TRUE(err.empty());
}

TEST_F(Maint, ALogItCannotRemoveIsReportedWithAFailingExit) {
    // A directory in the log's place defeats the removal even for root.
    fs::create_directory(dir / "player.dat");
    {
        std::ofstream(dir / "player.dat" / "keep") << "x";
    }
    std::string err;
    EXPECT_NE(Run(err), 0);
    EXPECT_NE(err.find("player.dat"), std::string::npos) << err;
    EXPECT_TRUE(fs::exists(dir / "player.dat" / "keep"));
}

// A log in another letter case (copied from a DOS directory) is the door's
// log all the same: every spelling goes, each one named on standard output,
// and nothing else in the directory is touched.
TEST_F(Maint, DeletesTheLogInAnyLetterCaseAndSaysWhat) {
    struct Case {
        std::vector<std::string> present;
        std::string said;
    } cases[] = {
        {{"PLAYER.DAT"}, "brimaint: deleted PLAYER.DAT\n"},
        {{"Player.Dat", "player.dat"}, "brimaint: deleted Player.Dat\nbrimaint: deleted player.dat\n"},
        {{}, "brimaint: no player.dat today, nothing to delete\n"},
    };
    for (const Case& c : cases) {
        for (const std::string& n : c.present) std::ofstream(dir / n) << "\"12-21-2026\"\r\n\"Ann\"\r\n";
        std::ofstream(dir / "player.bak") << "keep";
        std::string err, out;
        EXPECT_EQ(Run(err, &out), 0) << err;
        EXPECT_EQ(out, c.said);
        EXPECT_TRUE(err.empty()) << err;
        EXPECT_EQ(Names(), std::vector<std::string>{"player.bak"});
    }
}
