// The files a BBS and the sysop give the door, as they are found on real
// boards: a DOOR.SYS that is a link into the BBS's node directory (which the
// door, running as another user, may not write), DOOR.SYS files with lines
// of the BBS's own after the table or the count rule, and files that are no
// files at all (a link to /dev/zero, a FIFO, a directory). The door runs as
// a BBS runs it; what it leaves on disk is compared byte for byte.
//
// The tests run as root or as an ordinary user: a directory the door may
// not write is made with NoWrite (the immutable flag as root, the mode bits
// otherwise); where neither takes effect the test skips.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "support/E2eCaller.h"
#include "support/E2eFiles.h"
#include "support/NoWrite.h"
#include "support/PtyDoor.h"

namespace {

using e2e::PtyDoor;

struct stat StatOf(const std::string& path, bool follow = true) {
    struct stat st {};
    if (follow)
        ::stat(path.c_str(), &st);
    else
        ::lstat(path.c_str(), &st);
    return st;
}

class BbsFiles : public ::testing::Test {
protected:
    BbsFiles() {
        e2e::MakeQuestionBank(dir.Path());
        e2e::MakeScreens(dir.Path());
        e2e::MakeConfig(dir.Path(), dir / "DOOR.SYS", "Night Owl BBS", 3);
    }

    std::unique_ptr<PtyDoor> Start(const std::string& fakeTime = "@2026-12-22 10:00:00") {
        e2e::DoorRun run;
        run.workDir = dir.Path();
        run.args = {"brimval.cfg"};
        run.fakeTime = fakeTime;
        return std::make_unique<PtyDoor>(run);
    }

    // A whole game of three questions; the door ends by itself.
    void PlayGame() {
        auto door = Start();
        e2e::ScriptedCaller caller(*door);
        ASSERT_TRUE(e2e::PlayWholeGame(*door, caller)) << door->Dump();
        EXPECT_EQ(door->ExitCode(), 0);
        EXPECT_EQ(caller.Answered(), 3);
        EXPECT_FALSE(e2e::FileThere(dir / "ZUDEZU.ERR")) << e2e::ReadFile(dir / "ZUDEZU.ERR");
    }

    // `original` with the minutes left on line 19 as the door wrote them (a
    // number from 0 to the 60 the BBS gave), compared with `path` byte for
    // byte.
    void ExpectHandedBack(const std::string& path, std::vector<std::string> original) {
        const std::string bytes = e2e::ReadFile(path);
        std::vector<std::string> lines = e2e::FileLines(path);
        ASSERT_GE(lines.size(), 19u) << bytes;
        ASSERT_TRUE(std::regex_match(lines[18], std::regex(R"(\d+)"))) << lines[18];
        EXPECT_LE(std::stoi(lines[18]), 60);
        original[18] = lines[18];
        EXPECT_EQ(bytes, e2e::CrLfLines(original));
    }

    e2e::ScratchDir dir;
};

// The BBS's node directory holds the real DOOR.SYS; the door's directory a
// link to it. Whether or not the door may make files in the node directory,
// the minutes left reach the BBS's file, the link stays a link, the file
// keeps its mode, and no temporary file is left in either directory.
TEST_F(BbsFiles, DoorSysLinkedIntoTheNodeDirectory) {
    for (bool nodeWritable : {true, false}) {
        SCOPED_TRACE(nodeWritable ? "node directory writable" : "node directory not writable");
        std::filesystem::remove_all(dir / "node1");
        std::filesystem::remove(dir / "DOOR.SYS");
        std::filesystem::remove(dir / "player.dat");
        ASSERT_EQ(::mkdir((dir / "node1").c_str(), 0755), 0);
        const std::vector<std::string> doorSys = e2e::DoorSysLines();
        e2e::WriteFile(dir / "node1/DOOR.SYS", e2e::CrLfLines(doorSys));
        ASSERT_EQ(::chmod((dir / "node1/DOOR.SYS").c_str(), 0660), 0);
        ASSERT_EQ(::symlink("node1/DOOR.SYS", (dir / "DOOR.SYS").c_str()), 0);
        const ino_t inode = StatOf(dir / "node1/DOOR.SYS").st_ino;

        std::unique_ptr<e2e::NoWrite> locked;
        if (!nodeWritable) {
            locked = std::make_unique<e2e::NoWrite>(dir / "node1");
            if (!locked->Locked()) GTEST_SKIP() << "cannot take the directory's write right away";
        }
        PlayGame();
        locked.reset();

        EXPECT_TRUE(S_ISLNK(StatOf(dir / "DOOR.SYS", false).st_mode)) << "the link was replaced";
        ExpectHandedBack(dir / "node1/DOOR.SYS", doorSys);
        struct stat now = StatOf(dir / "node1/DOOR.SYS");
        EXPECT_EQ(now.st_mode & 07777, 0660u);
        // Without a temporary file the file is rewritten in place.
        if (!nodeWritable) {
            EXPECT_EQ(now.st_ino, inode);
        }
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir / "node1"))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"DOOR.SYS"});
        for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos)
                << e.path();
    }
}

// Lines the door does not own come back unchanged at their own numbers: a
// 55-line DOOR.SYS whose line 33 is empty (the count rule alone would cut it
// to 32 lines, sysop name and alias gone), and a 31-line one with the BBS's
// comments after it, ended by DOS's Ctrl-Z.
TEST_F(BbsFiles, DoorSysLinesTheDoorDoesNotOwnComeBackByteForByte) {
    std::vector<std::string> full = e2e::DoorSysLines();
    full[32] = "";
    full.insert(full.end(), {"NODE 1 OF 4", "", "; end of DOOR.SYS"});
    ASSERT_EQ(full.size(), 55u);

    std::vector<std::string> commented = e2e::DoorSysLines();
    commented.resize(31);
    commented.insert(commented.end(), {"; written by Night Owl BBS", "", "; node 1, 19200 baud"});

    for (const auto& [name, lines, tail] :
         {std::tuple{"55 lines", full, std::string()},
          std::tuple{"31 lines and comments", commented, std::string("\x1a")}}) {
        SCOPED_TRACE(name);
        std::filesystem::remove(dir / "player.dat");
        e2e::WriteFile(dir / "DOOR.SYS", e2e::CrLfLines(lines) + tail);
        PlayGame();
        std::string bytes = e2e::ReadFile(dir / "DOOR.SYS");
        ASSERT_GE(bytes.size(), tail.size());
        EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
        e2e::WriteFile(dir / "back.sys", bytes.substr(0, bytes.size() - tail.size()));
        ExpectHandedBack(dir / "back.sys", lines);
    }
}

// ---- Files that are no files -------------------------------------------------

enum class Kind { DevZero, Fifo, Directory };

struct NotAFile {
    std::string name;
    std::vector<std::string> files;  // each replaced by the thing
    Kind kind;
    int place;          // where the door reports error 75
    bool afterStart;    // planted once the game has begun (StartGame clears the log)
};

void PrintTo(const NotAFile& c, std::ostream* os) { *os << c.name; }

class NotAFileTest : public BbsFiles, public ::testing::WithParamInterface<NotAFile> {};

void Plant(const std::string& path, Kind kind) {
    std::filesystem::remove_all(path);
    switch (kind) {
        case Kind::DevZero: ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); break;
        case Kind::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); break;
        case Kind::Directory: ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); break;
    }
}

// The door neither blocks nor reads without end: it ends at once through
// DoorError with error 75 ("Path/File access error") in ZUDEZU.ERR, at the
// reader's place, and leaves the thing as it was.
TEST_P(NotAFileTest, EndsInAClearErrorAtOnce) {
    const NotAFile& c = GetParam();
    e2e::WriteFile(dir / "DOOR.SYS", e2e::CrLfLines(e2e::DoorSysLines()));
    if (!c.afterStart)
        for (const std::string& f : c.files) Plant(dir / f, c.kind);

    auto door = Start("+0 x10");  // DoorError's two-second pause passes quickly
    e2e::ScriptedCaller caller(*door);
    if (c.afterStart) {
        // The instructions follow the start of the game; they wait for Enter.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        auto shown = [&] {
            for (int row = 1; row <= 25; ++row)
                if (door->CallerScreen().TrimmedRow(row).find("INSTRUCTIONS") != std::string::npos)
                    return true;
            return false;
        };
        while (!shown()) {
            ASSERT_TRUE(door->Running() && std::chrono::steady_clock::now() < until)
                << door->Dump();
            door->Pump(20);
            if (!shown()) caller.Respond();
        }
        for (const std::string& f : c.files) Plant(dir / f, c.kind);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (door->Running() && std::chrono::steady_clock::now() < deadline) {
        door->Pump(20);
        caller.Respond();
    }
    ASSERT_FALSE(door->Running()) << "the door hangs\n" << door->Dump();
    EXPECT_EQ(door->ExitCode(), 0);
    std::vector<std::string> log = e2e::FileLines(dir / "ZUDEZU.ERR");
    ASSERT_EQ(log.size(), 1u) << e2e::ReadFile(dir / "ZUDEZU.ERR");
    // The asked log is planted while the door runs: a door that drew its
    // first question before the plant meets it at the append instead.
    const bool atItsPlace =
        log[0].rfind("ReruDirar: ERROR #  75  in Line " + std::to_string(c.place) + "  ON ", 0) == 0 ||
        (c.afterStart && log[0].rfind("ReruDirar: ERROR #  75  in Line 1204  ON ", 0) == 0);
    EXPECT_TRUE(atItsPlace) << log[0];
    EXPECT_EQ(caller.ListClosedAt(), 0u);
    for (const std::string& f : c.files) {
        struct stat st = StatOf(dir / f, false);
        switch (c.kind) {
            case Kind::DevZero: EXPECT_TRUE(S_ISLNK(st.st_mode)) << f; break;
            case Kind::Fifo: EXPECT_TRUE(S_ISFIFO(st.st_mode)) << f; break;
            case Kind::Directory: EXPECT_TRUE(S_ISDIR(st.st_mode)) << f; break;
        }
    }
}

std::vector<std::string> QuestionFiles() {
    std::vector<std::string> names;
    for (int f = 1; f <= 30; ++f) names.push_back("quesnu" + std::to_string(f));
    return names;
}

std::vector<NotAFile> NotAFileCases() {
    std::vector<NotAFile> cases;
    const std::pair<Kind, const char*> kinds[] = {
        {Kind::DevZero, "DevZero"}, {Kind::Fifo, "Fifo"}, {Kind::Directory, "Directory"}};
    for (const auto& [kind, kindName] : kinds) {
        auto add = [&, kind = kind, kindName = kindName](const char* what,
                                                          std::vector<std::string> files,
                                                          int place, bool afterStart) {
            cases.push_back({std::string(what) + kindName, std::move(files), kind, place,
                             afterStart});
        };
        add("DoorSys", {"DOOR.SYS"}, 30, false);
        add("Config", {"brimval.cfg"}, 0, false);
        add("OpeningScreen", {"open.ans"}, 3501, false);
        add("PlayLog", {"player.dat"}, 1303, false);
        add("AskedLog", {"qasked.dat"}, 1201, true);
        add("QuestionFiles", QuestionFiles(), 1203, false);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, NotAFileTest, ::testing::ValuesIn(NotAFileCases()),
                         [](const ::testing::TestParamInfo<NotAFile>& info) {
                             return info.param.name;
                         });

}  // namespace
