// brimaint clears the daily-play log, and says so plainly when it cannot.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/Programs.h"

namespace fs = std::filesystem;

namespace {

class Maint : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/brimaint-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir); }

    int Run(std::string& err) {
        std::string cmd = "cd " + dir.string() + " && " + e2e::ProgramCommand("brimaint") + " 2>err.txt";
        int status = std::system(cmd.c_str());
        std::ifstream in(dir / "err.txt");
        err.assign(std::istreambuf_iterator<char>(in), {});
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
