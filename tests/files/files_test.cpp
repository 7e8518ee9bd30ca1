// DOS paths, line splitting, atomic rewrites and single-write appends on a
// scratch directory made by each test.
#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

#include "os/doorfault.h"
#include "files/files.h"
#include "files/filescommon.h"
#include "support/FullDisk.h"
#include "support/NoWrite.h"
#include "support/ProcessState.h"

namespace {

void Age(const std::string& path, int seconds) {
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/brimfilesXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root = tmpl;
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + root + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    void MakeDir(const std::string& rel) { ASSERT_EQ(::mkdir((root + "/" + rel).c_str(), 0755), 0); }
    void Put(const std::string& rel, const std::string& bytes) {
        std::ofstream(root + "/" + rel, std::ios::binary) << bytes;
    }
    std::string Get(const std::string& rel) {
        std::ifstream in(root + "/" + rel, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::vector<std::string> Entries(const std::string& rel) {
        std::vector<std::string> names;
        DIR* d = ::opendir((root + "/" + rel).c_str());
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        ::closedir(d);
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string root;
};

TEST_F(FilesTest, DosSpellingsFindTheFileOnDisk) {
    MakeDir("door");
    MakeDir("door/node1");
    Put("door/node1/door.sys", "COM1:\r\n");
    const std::string want = root + "/door/node1/door.sys";
    for (const std::string& spelled : {
             root + "/door/node1/door.sys",
             root + "\\door\\node1\\door.sys",
             root + "/DOOR/NODE1/DOOR.SYS",
             root + "\\Door\\NODE1\\Door.Sys",
             root + "//door\\\\node1/door.sys",
         }) {
        SCOPED_TRACE(spelled);
        EXPECT_TRUE(files::Exists(spelled));
        EXPECT_EQ(files::ReadAll(spelled, 1), "COM1:\r\n");
        std::string resolved = files::Resolve(spelled);
        struct stat a, b;
        ASSERT_EQ(::stat(resolved.c_str(), &a), 0);
        ASSERT_EQ(::stat(want.c_str(), &b), 0);
        EXPECT_EQ(a.st_ino, b.st_ino);
    }
}

// A DOS spelling is searched for directory by directory once; later uses go
// straight to the place found, until the file is no longer there.
TEST_F(FilesTest, DosSpellingIsSearchedOnceUntilTheFileMoves) {
    MakeDir("door");
    MakeDir("door/node1");
    Put("door/node1/door.sys", "first");
    const std::string spelled = root + "\\DOOR\\NODE1\\DOOR.SYS";
    EXPECT_EQ(files::ReadAll(spelled, 1), "first");
    const int searches = files::detail::DirectorySearches();
    for (int use = 0; use < 5; ++use) {
        EXPECT_EQ(files::ReadAll(spelled, 1), "first");
        EXPECT_TRUE(files::Exists(spelled));
    }
    EXPECT_EQ(files::detail::DirectorySearches(), searches);

    // Renamed to another case: found again, at its new place.
    ASSERT_EQ(::rename((root + "/door/node1/door.sys").c_str(),
                       (root + "/door/node1/Door.Sys").c_str()), 0);
    Put("door/node1/Door.Sys", "moved");
    EXPECT_EQ(files::ReadAll(spelled, 1), "moved");
    EXPECT_GT(files::detail::DirectorySearches(), searches);
    EXPECT_EQ(files::Resolve(spelled), root + "/door/node1/Door.Sys");

    // Gone: searched for once more, and missing.
    ASSERT_EQ(::unlink((root + "/door/node1/Door.Sys").c_str()), 0);
    EXPECT_FALSE(files::Exists(spelled));
}

// A path the door upper-cased (a configuration's drop-file line) is found
// under the sysop's own spelling without reading a directory; a spelling that
// names another file is not taken.
TEST_F(FilesTest, WrittenSpellingOfAnUpperCasedPathIsTriedFirst) {
    MakeDir("Bbs");
    MakeDir("Bbs/node1");
    Put("Bbs/node1/door.sys", "first");
    Put("other.sys", "other");
    auto upper = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string written = root + "/Bbs/node1/door.sys";
    files::WrittenAs(upper(written), written);
    files::WrittenAs(upper(root + "/none.sys"), root + "/other.sys");

    const int searches = files::detail::DirectorySearches();
    for (int use = 0; use < 3; ++use) {
        EXPECT_EQ(files::ReadAll(upper(written), 1), "first");
        EXPECT_TRUE(files::Exists(upper(written)));
        EXPECT_EQ(files::Resolve(upper(written)), written);
    }
    EXPECT_EQ(files::detail::DirectorySearches(), searches);
    EXPECT_FALSE(files::Exists(upper(root + "/none.sys")));

    // Moved to another case, it is searched for as any other name.
    ASSERT_EQ(::rename((root + "/Bbs/node1/door.sys").c_str(),
                       (root + "/Bbs/node1/DOOR.Sys").c_str()), 0);
    EXPECT_EQ(files::ReadAll(upper(written), 1), "first");
    EXPECT_EQ(files::Resolve(upper(written)), root + "/Bbs/node1/DOOR.Sys");
}

// A name with no match under any case is searched for once a run. The
// door's own files appear later under the spelling it uses, which the first,
// exact look finds.
TEST_F(FilesTest, MissingNameIsSearchedOnceAndFoundWhenMadeAsSpelled) {
    MakeDir("door");
    const std::string spelled = root + "\\DOOR\\QASKED.DAT";
    EXPECT_FALSE(files::Exists(spelled));
    const int searches = files::detail::DirectorySearches();
    for (int use = 0; use < 5; ++use) EXPECT_FALSE(files::Exists(spelled));
    EXPECT_EQ(files::detail::DirectorySearches(), searches);

    EXPECT_EQ(files::Resolve(spelled), root + "/door/QASKED.DAT");
    Put("door/QASKED.DAT", "1,2\r\n");
    EXPECT_EQ(files::ReadAll(spelled, 1), "1,2\r\n");
}

// The answer for a relative name belongs to the directory it was looked for
// in: from another one, the name is looked for there.
TEST_F(FilesTest, MissingRelativeNameIsLookedForAgainFromAnotherDirectory) {
    MakeDir("a");
    MakeDir("b");
    Put("b/Asked.Dat", "1,2\r\n");
    char before[PATH_MAX];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(::chdir((root + "/a").c_str()), 0);
    EXPECT_FALSE(files::Exists("ASKED.DAT"));
    ASSERT_EQ(::chdir((root + "/b").c_str()), 0);
    const bool found = files::Exists("ASKED.DAT");
    std::string bytes = found ? files::ReadAll("ASKED.DAT", 1) : "";
    ASSERT_EQ(::chdir(before), 0);
    EXPECT_TRUE(found);
    EXPECT_EQ(bytes, "1,2\r\n");
}

// A relative name is looked for in the working directory as it is now: a
// name made there under another case after an earlier search is found.
TEST_F(FilesTest, RelativeNamesSeeTheWorkingDirectoryAsItIsNow) {
    char before[PATH_MAX];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(::chdir(root.c_str()), 0);
    const bool missing = !files::Exists("LOG.DAT");
    Put("Play.Dat", "2\r\n");
    const std::optional<std::string> play = files::ReadIfReadable("PLAY.DAT", 1);
    ASSERT_EQ(::chdir(before), 0);
    EXPECT_TRUE(missing);
    EXPECT_EQ(play, std::optional<std::string>("2\r\n"));
}

// A directory's names as they are, hidden ones too, without "." and "..";
// nothing for a directory that is not there or is a file.
TEST_F(FilesTest, NamesInGivesTheDirectorysNames) {
    MakeDir("dev");
    for (const char* name : {"ttyS0", ".hidden", "Mixed.Case"}) Put(std::string("dev/") + name, "");
    MakeDir("dev/sub");
    std::optional<std::vector<std::string>> names = files::NamesIn(root + "/dev");
    ASSERT_TRUE(names.has_value());
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{".hidden", "Mixed.Case", "sub", "ttyS0"}));
    EXPECT_EQ(files::NamesIn(root + "/none"), std::nullopt);
    EXPECT_EQ(files::NamesIn(root + "/dev/ttyS0"), std::nullopt);
    MakeDir("empty");
    EXPECT_EQ(files::NamesIn(root + "/empty"), std::optional<std::vector<std::string>>(std::vector<std::string>{}));
}

// What Exists calls missing, ReadIfReadable gives as nothing; a file there
// is read whole in one open, under another case too.
TEST_F(FilesTest, ReadIfReadableGivesNothingForAMissingFile) {
    EXPECT_EQ(files::ReadIfReadable(root + "/none.ans", 1), std::nullopt);
    EXPECT_EQ(files::ReadIfReadable(root + "/nodir/none.ans", 1), std::nullopt);
    Put("Open.Ans", std::string(70000, 'x'));
    const std::optional<std::string> got = files::ReadIfReadable(root + "/OPEN.ANS", 1, 80000);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->size(), 70000u);
}

// A kept read gives the file as it is now: rewritten in place at the same
// length, replaced by a rename, removed and made again.
TEST_F(FilesTest, ReadKeptFollowsEveryChangeToTheFile) {
    const std::string path = root + "/brimval.BUL";
    EXPECT_EQ(files::ReadKept(path, 1), std::nullopt);
    Put("brimval.BUL", "first");
    EXPECT_EQ(files::ReadKept(path, 1), std::optional<std::string>("first"));
    EXPECT_EQ(files::ReadKept(path, 1), std::optional<std::string>("first"));
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f << "FIRST";
    }
    EXPECT_EQ(files::ReadKept(path, 1), std::optional<std::string>("FIRST"));
    Put("new.tmp", "other");
    ASSERT_EQ(::rename((root + "/new.tmp").c_str(), path.c_str()), 0);
    EXPECT_EQ(files::ReadKept(path, 1), std::optional<std::string>("other"));
    ASSERT_EQ(::unlink(path.c_str()), 0);
    EXPECT_EQ(files::ReadKept(path, 1), std::nullopt);
    Put("brimval.BUL", "again");
    EXPECT_EQ(files::ReadKept(path, 1), std::optional<std::string>("again"));
}

// A temporary file is named for the process that makes it, a forked child
// too: a sweep takes the files of processes that are gone.
TEST_F(FilesTest, TemporaryNamesCarryTheMakersProcessId) {
    const std::string own = files::detail::TemporaryName(root, "top10.dat", 0);
    EXPECT_EQ(own, root + "/.top10.dat." + std::to_string(::getpid()) + ".0.tmp");
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string name = files::detail::TemporaryName(root, "top10.dat", 0);
        const ssize_t n = ::write(out[1], name.data(), name.size());
        ::_exit(n == static_cast<ssize_t>(name.size()) ? 0 : 1);
    }
    ::close(out[1]);
    char buf[PATH_MAX];
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)),
              root + "/.top10.dat." + std::to_string(child) + ".0.tmp");
}

// RemoveIfThere: false for nothing there, the file gone when it was, under
// another case too; anything else that stops the delete is raised.
TEST_F(FilesTest, RemoveIfThereTellsWhetherThereWasAFile) {
    EXPECT_FALSE(files::RemoveIfThere(root + "/qasked.dat", 4));
    Put("qasked.dat", "1,1\r\n");
    EXPECT_TRUE(files::RemoveIfThere(root + "/qasked.dat", 4));
    EXPECT_FALSE(std::filesystem::exists(root + "/qasked.dat"));
    EXPECT_FALSE(files::RemoveIfThere(root + "/qasked.dat", 4));
    Put("Player.Dat", "x");
    EXPECT_TRUE(files::RemoveIfThere(root + "/PLAYER.DAT", 4));
    EXPECT_FALSE(std::filesystem::exists(root + "/Player.Dat"));
    MakeDir("dir.dat");
    try {
        files::RemoveIfThere(root + "/dir.dat", 4);
        ADD_FAILURE() << "a directory was taken for a file";
    } catch (const DoorFault& f) {
        EXPECT_EQ(f.Place(), 4);
    }
}

TEST_F(FilesTest, ExactSpellingWinsOverAnotherCase) {
    Put("Score.dat", "upper");
    Put("score.dat", "lower");
    EXPECT_EQ(files::ReadAll(root + "/score.dat", 1), "lower");
    EXPECT_EQ(files::ReadAll(root + "/Score.dat", 1), "upper");
}

TEST_F(FilesTest, NewFileIsCreatedAsSpelledInTheExistingDirectory) {
    MakeDir("door");
    files::WriteAtomic(root + "\\DOOR\\TOP10.DAT", "a\r\n", 1);
    files::AppendOnce(root + "\\Door\\Player.Dat", "b\r\n", 1);
    EXPECT_EQ(Entries("door"), (std::vector<std::string>{"Player.Dat", "TOP10.DAT"}));
    EXPECT_EQ(Entries(""), (std::vector<std::string>{"door"}));
    // Once created, other spellings find the same file.
    EXPECT_EQ(files::ReadAll(root + "/door/top10.dat", 1), "a\r\n");
}

TEST_F(FilesTest, MissingFilesRaiseMappedNumbers) {
    Put("plain", "x");
    struct Case {
        std::string path;
        int16_t number;
    } cases[] = {
        {root + "/nothing.dat", err::FileNotFound},
        {root + "/nodir/nothing.dat", err::PathNotFound},
        {root + "/plain/inside.dat", err::PathNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(files::Exists(c.path));
        try {
            files::ReadAll(c.path, 42);
            ADD_FAILURE() << "no fault raised";
        } catch (const DoorFault& f) {
            EXPECT_EQ(f.Number(), c.number);
            EXPECT_EQ(f.Place(), 42);
        }
    }
    EXPECT_EQ(files::ReadIfExists(root + "/nothing.dat", 1), std::nullopt);
    EXPECT_EQ(files::ReadIfExists(root + "/plain", 1), "x");
    EXPECT_FALSE(files::Exists(root));  // a directory is not a readable file
}

TEST(ErrnoMapping, GivesTheDoorNumbers) {
    std::map<int, int16_t> table = {
        {ENOENT, 53}, {EACCES, 70}, {EPERM, 70}, {ENOSPC, 61}, {EDQUOT, 61},
        {EFBIG, 61},  {ENOTDIR, 76}, {EIO, 57},  {EBADF, 57}, {EISDIR, 75}, {ENXIO, 75},
    };
    for (auto [e, number] : table) EXPECT_EQ(ErrorNumberForErrno(e), number) << e;
    try {
        RaiseErrno(ENOSPC, 7, "write X");
        FAIL();
    } catch (const DoorFault& f) {
        EXPECT_EQ(f.Number(), 61);
        EXPECT_EQ(f.Place(), 7);
        EXPECT_NE(std::string(f.what()).find("write X"), std::string::npos);
    }
}

TEST(SplitLines, AcceptsCrLfAndBareLf) {
    using V = std::vector<std::string>;
    struct Case {
        std::string bytes;
        size_t max;
        V lines;
    } cases[] = {
        {"", 0, {}},
        {"one\r\ntwo\r\n", 0, {"one", "two"}},
        {"one\ntwo\n", 0, {"one", "two"}},
        {"one\r\ntwo\nthree", 0, {"one", "two", "three"}},
        {"\r\n\r\nx\r\n", 0, {"", "", "x"}},
        {"a\rb\r\n", 0, {"a\rb"}},  // a lone CR inside a line stays
        {"1\r\n2\r\n3\r\n4\r\n", 2, {"1", "2"}},
        // A DOS end-of-file mark ends the text, wherever it stands.
        {"one\r\ntwo\r\n\x1a", 0, {"one", "two"}},
        {"one\r\ntwo\x1a\r\n", 0, {"one", "two"}},
        {"one\r\n\x1athree\r\n", 0, {"one"}},
        {"\x1a", 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(files::SplitLines(c.bytes, c.max), c.lines) << c.bytes;
    EXPECT_EQ(files::JoinCrLf({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

TEST_F(FilesTest, AtomicRewriteReplacesContentAndKeepsMode) {
    Put("top10.dat", "old old old\r\n");
    ASSERT_EQ(::chmod((root + "/top10.dat").c_str(), 0640), 0);
    files::WriteAtomic(root + "/TOP10.DAT", "new\r\n", 1);
    EXPECT_EQ(Get("top10.dat"), "new\r\n");
    struct stat st;
    ASSERT_EQ(::stat((root + "/top10.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(""), std::vector<std::string>{"top10.dat"});  // no temporary left
}

// A child limited to a small file size fails in the middle of the write, as on
// a full disk; the old file must be untouched and no temporary left behind.
TEST_F(FilesTest, FailedRewriteLeavesTheOldFileWhole) {
    const std::string old = std::string(300, 'o') + "\r\n";
    Put("bulletin.txt", old);
    EXPECT_EQ(e2e::UnderFileSizeLimit(
                  100, [&] { files::WriteAtomic(root + "/BULLETIN.TXT", std::string(5000, 'n'), 3); }, 3),
              e2e::FullDiskEnd::DiskFull);
    EXPECT_EQ(Get("bulletin.txt"), old);
    EXPECT_EQ(Entries(""), std::vector<std::string>{"bulletin.txt"});
}

// A directory of the path that is missing is "Path not found", for every
// way the door opens a file; a missing file in a directory that is there
// stays "File not found".
TEST_F(FilesTest, MissingDirectoryIsPathNotFound) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> op;
    } cases[] = {
        {"read", [](const std::string& p) { files::ReadAll(p, 5); }},
        {"rewrite", [](const std::string& p) { files::WriteAtomic(p, "x", 5); }},
        {"append", [](const std::string& p) { files::AppendOnce(p, "x\r\n", 5); }},
        {"delete", [](const std::string& p) { files::Remove(p, 5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto [path, number] : {std::pair{root + "/nodir/x.dat", err::PathNotFound},
                                    std::pair{root + "/no/dir/x.dat", err::PathNotFound}}) {
            try {
                c.op(path);
                ADD_FAILURE() << "no fault for " << path;
            } catch (const DoorFault& f) {
                EXPECT_EQ(f.Number(), number) << path;
                EXPECT_EQ(f.Place(), 5);
            }
        }
    }
    EXPECT_EQ(Entries(""), std::vector<std::string>{});
    try {
        files::Remove(root + "/x.dat", 5);
        FAIL();
    } catch (const DoorFault& f) {
        EXPECT_EQ(f.Number(), err::FileNotFound);
    }
}

// Several nodes append to the same log at once: every line arrives whole.
TEST_F(FilesTest, AppendsFromManyProcessesNeverInterleave) {
    const int children = 8, perChild = 300;
    const std::string path = root + "/PLAYER.DAT";
    std::vector<pid_t> pids;
    for (int c = 0; c < children; ++c) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < perChild; ++i) {
                std::string line = "node " + std::to_string(c) + " entry " + std::to_string(i) + " ";
                line += std::string(200, static_cast<char>('a' + c)) + "\r\n";
                files::AppendOnce(path, line, 1);
            }
            ::_exit(0);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The log is far past the whole-file limit: read it as the game does, a
    // line at a time.
    std::vector<std::string> lines;
    files::LineReader reader(path, 1);
    for (std::string line; reader.Next(line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), static_cast<size_t>(children * perChild));
    std::map<int, int> nextOf;
    for (const std::string& l : lines) {
        int c = -1, i = -1;
        ASSERT_EQ(std::sscanf(l.c_str(), "node %d entry %d ", &c, &i), 2) << l;
        ASSERT_EQ(l.substr(l.size() - 200), std::string(200, static_cast<char>('a' + c))) << l;
        EXPECT_EQ(i, nextOf[c]++);  // each node's entries in its own order
    }
}

// The follower gives a log whole once, then only what was appended; a log
// deleted and made anew, cut back, or gone is given from its beginning.
TEST_F(FilesTest, LogFollowerGivesOnlyWhatWasAppendedUnlessTheFileChanged) {
    const std::string path = root + "/log";
    files::LogFollower follower(path, 1);
    std::string seen;
    int restarts = 0;
    auto follow = [&]() {
        seen.clear();
        restarts = 0;
        follower.Follow([&]() { ++restarts; }, [&](std::string_view piece) { seen += piece; });
    };
    auto append = [&](const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
    };
    follow();  // missing: nothing, from the beginning
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(seen, "");

    append("1,1\r\n");
    follow();
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(seen, "1,1\r\n");
    follow();  // nothing new
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(seen, "");
    const std::string big(40000, 'x');  // more than one buffer
    append("2,2\r\n" + big);
    follow();
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(seen, "2,2\r\n" + big);

    ASSERT_EQ(::unlink(path.c_str()), 0);  // another game began
    append("3,3\r\n");
    follow();
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(seen, "3,3\r\n");

    ASSERT_EQ(::truncate(path.c_str(), 2), 0);  // an entry cut back off
    append("4,4\r\n");
    follow();
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(seen, "3,4,4\r\n");

    ASSERT_EQ(::unlink(path.c_str()), 0);
    follow();
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(seen, "");

    follower.Close();  // let go: read whole again
    append("5,5\r\n");
    follow();
    follower.Close();
    follow();
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(seen, "5,5\r\n");
}

// A log held open for a game: nodes that hold it and nodes that append
// once, all at once, never tear or lose each other's lines, and each holder
// is given every line in the file, its own and the others', in order.
TEST_F(FilesTest, HeldLogsAndSingleAppendsFromManyProcessesNeverInterleave) {
    const int children = 6, perChild = 200;
    const std::string path = root + "/qasked.dat";
    std::vector<pid_t> pids;
    for (int c = 0; c < children; ++c) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int code = 0;
            try {
                if (c % 2 == 0) {
                    files::SharedLog log(path, 1);
                    std::string given;
                    for (int i = 0; i < perChild; ++i) {
                        log.Lock([&] { given.clear(); }, [&](std::string_view b) { given += b; });
                        log.Append("node " + std::to_string(c) + " entry " + std::to_string(i) +
                                   " " + std::string(100, static_cast<char>('a' + c)) + "\r\n");
                        log.Unlock();
                    }
                    // Every line of the file, once, in the file's order.
                    log.Lock([&] { given.clear(); }, [&](std::string_view b) { given += b; });
                    log.Unlock();
                    std::ifstream in(path, std::ios::binary);
                    std::string file((std::istreambuf_iterator<char>(in)), {});
                    const std::string last = "node " + std::to_string(c) + " entry " +
                                             std::to_string(perChild - 1) + " ";
                    if (file.rfind(given, 0) != 0 || given.find(last) == std::string::npos) code = 3;
                } else {
                    for (int i = 0; i < perChild; ++i)
                        files::AppendOnce(path,
                                          "node " + std::to_string(c) + " entry " +
                                              std::to_string(i) + " " +
                                              std::string(100, static_cast<char>('a' + c)) + "\r\n",
                                          1);
                }
            } catch (...) {
                code = 2;
            }
            ::_exit(code);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
    }
    std::vector<std::string> lines = files::SplitLines(Get("qasked.dat"));
    ASSERT_EQ(lines.size(), static_cast<size_t>(children * perChild));
    std::map<int, int> nextOf;
    for (const std::string& l : lines) {
        int c = -1, i = -1;
        ASSERT_EQ(std::sscanf(l.c_str(), "node %d entry %d ", &c, &i), 2) << l;
        ASSERT_EQ(l.substr(l.size() - 100), std::string(100, static_cast<char>('a' + c))) << l;
        EXPECT_EQ(i, nextOf[c]++);
    }
}

// The held log is opened once; what it is given follows the file at the
// path: another node's start deleting it (the entry goes into the new file
// and the bytes start anew), a torn last line or an end-of-file mark (the
// entry on a line of its own, the bytes given those of the file), and a log
// it made but put nothing in is taken away.
TEST_F(FilesTest, HeldLogFollowsTheFileAtItsPath) {
    const std::string path = root + "/qasked.dat";
    files::SharedLog log(path, 1);
    std::string given;
    int restarts = 0;
    auto append = [&](const std::string& entry) {
        log.Lock(
            [&] {
                given.clear();
                ++restarts;
            },
            [&](std::string_view b) { given += b; });
        log.Append(entry);
        log.Unlock();
    };
    append("1,1\r\n");
    EXPECT_EQ(Get("qasked.dat"), "1,1\r\n");
    files::AppendOnce(path, "2,2\r\n", 1);  // another node
    append("3,3\r\n");
    EXPECT_EQ(given, "1,1\r\n2,2\r\n3,3\r\n");
    EXPECT_EQ(restarts, 1);

    ASSERT_EQ(::unlink(path.c_str()), 0);  // another node's game began
    append("4,4\r\n");
    EXPECT_EQ(Get("qasked.dat"), "4,4\r\n");
    EXPECT_EQ(given, "4,4\r\n");
    EXPECT_EQ(restarts, 2);

    struct Case {
        const char* added;
        const char* after;
    } cases[] = {
        {"5,", "4,4\r\n5,\r\n6,6\r\n"},
        {"\x1a", "4,4\r\n6,6\r\n"},
        {"5,5\r\n\x1a", "4,4\r\n5,5\r\n6,6\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.added);
        Put("qasked.dat", "4,4\r\n");
        log.Close();
        append("");  // reads it whole
        {
            std::ofstream(path, std::ios::binary | std::ios::app) << c.added;
        }
        append("6,6\r\n");
        EXPECT_EQ(Get("qasked.dat"), c.after);
        EXPECT_EQ(given, c.after);
    }

    log.Close();
    std::filesystem::remove(path);
    append("");
    EXPECT_FALSE(std::filesystem::exists(path));

    // Taking the lock gives what others appended since the last look.
    auto look = [&] {
        log.Lock([&] { given.clear(); }, [&](std::string_view b) { given += b; });
        log.Unlock();
    };
    look();
    EXPECT_EQ(given, "");
    EXPECT_FALSE(std::filesystem::exists(path));
    files::AppendOnce(path, "7,7\r\n", 1);
    look();
    EXPECT_EQ(given, "7,7\r\n");
    append("8,8\r\n");
    EXPECT_EQ(given, "7,7\r\n8,8\r\n");
    EXPECT_EQ(Get("qasked.dat"), "7,7\r\n8,8\r\n");
}

// The append's look at the end of the file: a last line without its end
// (another writer stopped mid-entry) gets one before the new entry, so the
// new entry is whole on its own lines.
TEST_F(FilesTest, AppendAfterATornLastLineStartsOnANewLine) {
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {
        {"", "\"b\"\r\n"},
        {"\"a\"\r\n", "\"a\"\r\n\"b\"\r\n"},
        {"\"a\"\n", "\"a\"\n\"b\"\r\n"},
        {"\"Ada L", "\"Ada L\r\n\"b\"\r\n"},
        {"\"a\"\r", "\"a\"\r\r\n\"b\"\r\n"},
        // A DOS end-of-file mark would hide the entry from every reader.
        {"\"a\"\r\n\x1a", "\"a\"\r\n\"b\"\r\n"},
        {"\"a\"\x1a", "\"a\"\r\n\"b\"\r\n"},
        {"\x1a", "\"b\"\r\n"},
    };
    for (const Case& c : cases) {
        Put("log", c.before);
        files::AppendOnce(root + "/log", "\"b\"\r\n", 1);
        EXPECT_EQ(Get("log"), c.after) << c.before;
    }
}

// Under a file-size limit (a full disk) an entry that does not fit is cut
// back off whole, and the next append, with room again, follows the
// entries before it.
TEST_F(FilesTest, AppendThatCannotBeWrittenWholeLeavesNothing) {
    const std::string before = "\"12-22-2026\"\r\n\"John Smith\"\r\n";
    Put("player.dat", before);
    const std::string path = root + "/player.dat";
    EXPECT_EQ(e2e::UnderFileSizeLimit(
                  before.size() + 20,
                  [&] { files::AppendOnce(path, "\"12-23-2026\"\r\n\"Ada Lovelace\"\r\n", 1); }),
              e2e::FullDiskEnd::DiskFull)
        << "the short append was not reported as a full disk";
    EXPECT_EQ(Get("player.dat"), before);
    files::AppendOnce(path, "\"12-23-2026\"\r\n\"Bob\"\r\n", 1);
    EXPECT_EQ(Get("player.dat"), before + "\"12-23-2026\"\r\n\"Bob\"\r\n");
}

// On a full disk a log the append made itself and could put nothing into is
// taken away again (an empty ZUDEZU.ERR tells the sysop nothing); one that
// was there before, empty or not, stays as it was.
TEST_F(FilesTest, AppendOnAFullDiskRemovesOnlyALogItMadeItself) {
    struct Case {
        const char* what;
        std::optional<std::string> before;  // nullopt: no log yet
    };
    const Case cases[] = {
        {"no log yet", std::nullopt},
        {"an empty log", std::string()},
        {"a log with a line", std::string("ReruDirar: ERROR #  61  in Line 30\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink((root + "/ZUDEZU.ERR").c_str());
        if (c.before) Put("ZUDEZU.ERR", *c.before);
        const size_t room = c.before ? c.before->size() + 5 : 5;
        EXPECT_EQ(e2e::UnderFileSizeLimit(
                      room, [&] { files::AppendOnce(root + "/ZUDEZU.ERR", std::string(40, 'e') + "\r\n", 0); }),
                  e2e::FullDiskEnd::DiskFull);
        if (c.before) {
            EXPECT_EQ(Get("ZUDEZU.ERR"), *c.before);
        } else {
            EXPECT_EQ(Entries(""), std::vector<std::string>{}) << "an empty log was left";
        }
    }
}

// An append waits for another holder of the file's lock: its check, its
// write and any cut-back are one step that no other node's append can enter.
TEST_F(FilesTest, AppendWaitsForTheLogsLock) {
    const std::string path = root + "/ZUDEZU.ERR";
    Put("ZUDEZU.ERR", "first\r\n");
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fd);  // the lock belongs to the parent's descriptor alone
        files::AppendOnce(path, "second\r\n", 1);
        ::_exit(0);
    }
    EXPECT_TRUE(testsupport::BlockedInFlock(pid));
    // Another writer's bytes while the lock is held are seen by the waiting
    // append, which starts after them on a line of its own.
    ASSERT_EQ(::write(fd, "torn", 4), 4);
    EXPECT_EQ(Get("ZUDEZU.ERR"), "first\r\ntorn");
    ::close(fd);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(Get("ZUDEZU.ERR"), "first\r\ntorn\r\nsecond\r\n");
}

// Two-step replacement: nothing changes until Commit; an uncommitted one
// leaves no temporary file behind.
TEST_F(FilesTest, PendingReplaceChangesNothingUntilCommitted) {
    Put("a.dat", "old a");
    Put("b.dat", "old b");
    {
        files::PendingReplace a(root + "/a.dat", "new a", 1);
        files::PendingReplace b(root + "/b.dat", "new b", 1);
        EXPECT_EQ(Get("a.dat"), "old a");
        EXPECT_EQ(Entries("").size(), 4u);  // both temporary files written
        a.Commit();
        EXPECT_EQ(Get("a.dat"), "new a");
        EXPECT_EQ(Get("b.dat"), "old b");
    }
    EXPECT_EQ(Get("b.dat"), "old b");
    EXPECT_EQ(Entries(""), (std::vector<std::string>{"a.dat", "b.dat"}));
}

// A process id that is certainly gone: a child that has been reaped.
pid_t DeadPid() {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}


// Only a temporary file of ours whose process is gone and that is older
// than the age given goes; a live process's (even one we may not signal),
// a young one, and anything not named as ours stay.
TEST_F(FilesTest, StaleTemporariesOfDeadProcessesAreRemoved) {
    const std::string dead = std::to_string(DeadPid());
    const std::string alive = std::to_string(::getppid());
    struct Case {
        std::string name;
        int age;
        bool removed;
    } cases[] = {
        {".brimval.BUL." + dead + ".0.tmp", 600, true},
        {".DOOR.SYS." + dead + ".12.tmp", 600, true},
        {".brimval.BUL." + dead + ".1.tmp", 30, false},      // young
        {".brimval.BUL." + alive + ".0.tmp", 600, false},    // its process runs
        {".brimval.BUL.1.0.tmp", 600, false},                // init: alive, maybe not ours
        {"brimval.BUL." + dead + ".0.tmp", 600, false},      // not hidden: not ours
        {".brimval.BUL." + dead + ".tmp", 600, false},       // no counter
        {".brimval.BUL.x" + dead + ".0.tmp", 600, false},
        {".tmp-" + dead, 600, false},                        // the installer's kind
    };
    for (const Case& c : cases) {
        Put(c.name, "x");
        Age(root + "/" + c.name, c.age);
    }
    MakeDir(".brimval.BLT." + dead + ".3.tmp");  // a directory is never removed
    Age(root + "/.brimval.BLT." + dead + ".3.tmp", 600);

    EXPECT_EQ(files::RemoveStaleTemporaries(root, 300), 2);
    for (const Case& c : cases)
        EXPECT_EQ(::access((root + "/" + c.name).c_str(), F_OK) != 0, c.removed) << c.name;
    EXPECT_EQ(::access((root + "/.brimval.BLT." + dead + ".3.tmp").c_str(), F_OK), 0);
}

TEST_F(FilesTest, RemoveDeletesAndReportsMissing) {
    Put("player.dat", "x");
    files::Remove(root + "/Player.Dat", 1);
    EXPECT_FALSE(files::Exists(root + "/player.dat"));
    EXPECT_THROW(files::Remove(root + "/player.dat", 1), DoorFault);
}

// ---- Write-back into files the BBS owns -----------------------------------

struct StatOf {
    bool ok = false;
    struct stat st {};
};
StatOf Lstat(const std::string& path) {
    StatOf s;
    s.ok = ::lstat(path.c_str(), &s.st) == 0;
    return s;
}
StatOf Stat(const std::string& path) {
    StatOf s;
    s.ok = ::stat(path.c_str(), &s.st) == 0;
    return s;
}
std::string LinkTarget(const std::string& path) {
    char buf[4096];
    ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

// The door's node directory holds a link to the BBS's file; the rewrite goes
// into the BBS's file, the link stays a link, the file keeps its mode, and
// neither directory keeps a temporary file.
TEST_F(FilesTest, RewriteThroughALinkWritesTheFileItNames) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link (in door/), target text
        std::string file;                                         // the BBS's file, under bbs/
        bool fileThere;
    } cases[] = {
        {"relative", {{"DOOR.SYS", "../bbs/DOOR.SYS"}}, "DOOR.SYS", true},
        {"absolute", {{"DOOR.SYS", "@/bbs/DOOR.SYS"}}, "DOOR.SYS", true},
        {"chain", {{"DOOR.SYS", "door2.sys"}, {"door2.sys", "../bbs/DOOR.SYS"}}, "DOOR.SYS", true},
        {"to a file not yet there", {{"DOOR.SYS", "../bbs/NEW.SYS"}}, "NEW.SYS", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(std::system(("rm -rf '" + root + "/door' '" + root + "/bbs'").c_str()), 0);
        MakeDir("door");
        MakeDir("bbs");
        if (c.fileThere) {
            Put("bbs/" + c.file, "old\r\n");
            ASSERT_EQ(::chmod((root + "/bbs/" + c.file).c_str(), 0604), 0);
        }
        for (const auto& [link, to] : c.links) {
            std::string target = to[0] == '@' ? root + to.substr(1) : to;
            ASSERT_EQ(::symlink(target.c_str(), (root + "/door/" + link).c_str()), 0);
        }
        files::WriteAtomic(root + "/DOOR/door.sys", "new\r\n", 4);

        EXPECT_EQ(Get("bbs/" + c.file), "new\r\n");
        for (const auto& [link, to] : c.links) {
            StatOf l = Lstat(root + "/door/" + link);
            ASSERT_TRUE(l.ok);
            EXPECT_TRUE(S_ISLNK(l.st.st_mode)) << link << " is no longer a link";
            EXPECT_EQ(LinkTarget(root + "/door/" + link), to[0] == '@' ? root + to.substr(1) : to);
        }
        if (c.fileThere) {
            EXPECT_EQ(Stat(root + "/bbs/" + c.file).st.st_mode & 07777, 0604u);
        }
        EXPECT_EQ(Entries("bbs"), std::vector<std::string>{c.file});
        EXPECT_EQ(Entries("door").size(), c.links.size());
    }
}

TEST_F(FilesTest, RewriteKeepsOwnerAndGroupWhereTheDoorMay) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    Put("DOOR.SYS", "old\r\n");
    ASSERT_EQ(::chown((root + "/DOOR.SYS").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod((root + "/DOOR.SYS").c_str(), 06660), 0);
    files::WriteAtomic(root + "/DOOR.SYS", "new\r\n", 4);
    StatOf s = Stat(root + "/DOOR.SYS");
    EXPECT_EQ(s.st.st_uid, 65534u);
    EXPECT_EQ(s.st.st_gid, 65534u);
    EXPECT_EQ(s.st.st_mode & 07777, 06660u);  // set-id bits survive the change of owner
    EXPECT_EQ(Get("DOOR.SYS"), "new\r\n");
}

// The node directory takes no new file, but the drop file in it is writable:
// the file is rewritten in place (same inode, same mode), shorter or longer.
TEST_F(FilesTest, RewriteInPlaceWhenTheDirectoryTakesNoTemporaryFile) {
    MakeDir("node");
    const std::string old = "COM1:\r\n38400\r\nold line three\r\n";
    for (const std::string& now : {std::string("COM1:\r\n"), old + std::string(5000, 'x')}) {
        SCOPED_TRACE(now.size());
        Put("node/DOOR.SYS", old);
        ASSERT_EQ(::chmod((root + "/node/DOOR.SYS").c_str(), 0666), 0);
        const ino_t inode = Stat(root + "/node/DOOR.SYS").st.st_ino;
        {
            e2e::NoWrite locked(root + "/node");
            if (!locked.Locked()) GTEST_SKIP() << "cannot take the directory's write right away";
            files::WriteAtomic(root + "/node/DOOR.SYS", now, 30);
        }
        EXPECT_EQ(Get("node/DOOR.SYS"), now);
        StatOf s = Stat(root + "/node/DOOR.SYS");
        EXPECT_EQ(s.st.st_ino, inode);
        EXPECT_EQ(s.st.st_mode & 07777, 0666u);
        EXPECT_EQ(Entries("node"), std::vector<std::string>{"DOOR.SYS"});
    }
}

// In place and the disk fills half way: the old contents go back.
TEST_F(FilesTest, FailedRewriteInPlacePutsTheOldContentsBack) {
    MakeDir("node");
    const std::string old = std::string(300, 'o') + "\r\n";
    Put("node/DOOR.SYS", old);
    e2e::NoWrite locked(root + "/node");
    if (!locked.Locked()) GTEST_SKIP() << "cannot take the directory's write right away";
    EXPECT_EQ(e2e::UnderFileSizeLimit(
                  1000, [&] { files::WriteAtomic(root + "/node/DOOR.SYS", std::string(5000, 'n'), 3); }, 3),
              e2e::FullDiskEnd::DiskFull);
    EXPECT_EQ(Get("node/DOOR.SYS"), old);
}

// A file the door may not write is not replaced, though its directory would
// allow a rename over it; the same through a link.
TEST_F(FilesTest, FileTheDoorMayNotWriteIsNotReplaced) {
    MakeDir("bbs");
    Put("bbs/DOOR.SYS", "bbs only\r\n");
    ASSERT_EQ(::symlink((root + "/bbs/DOOR.SYS").c_str(), (root + "/LINK.SYS").c_str()), 0);
    e2e::NoWrite locked(root + "/bbs/DOOR.SYS");
    if (!locked.Locked()) GTEST_SKIP() << "cannot take the file's write right away";
    for (const std::string& path : {root + "/bbs/DOOR.SYS", root + "/LINK.SYS"}) {
        SCOPED_TRACE(path);
        try {
            files::WriteAtomic(path, "door\r\n", 30);
            ADD_FAILURE() << "the file was replaced";
        } catch (const DoorFault& f) {
            EXPECT_EQ(f.Number(), err::PermissionDenied);
            EXPECT_EQ(f.Place(), 30);
        }
        EXPECT_EQ(Get("bbs/DOOR.SYS"), "bbs only\r\n");
        EXPECT_EQ(Entries("bbs"), std::vector<std::string>{"DOOR.SYS"});
        EXPECT_TRUE(S_ISLNK(Lstat(root + "/LINK.SYS").st.st_mode));
    }
}

// ---- Readers that never block and never run away --------------------------

// Something at the path that is not a regular file: every reader and writer
// refuses it at once with 75 (a FIFO would block an open, /dev/zero never
// ends, a directory is no file).
TEST_F(FilesTest, NotARegularFileIsRefusedAtOnce) {
    ASSERT_EQ(::mkfifo((root + "/fifo").c_str(), 0666), 0);
    MakeDir("dir");
    ASSERT_EQ(::symlink("/dev/zero", (root + "/zero").c_str()), 0);
    using Op = std::function<void(const std::string&)>;
    const std::vector<std::pair<const char*, Op>> ops = {
        {"ReadAll", [](const std::string& p) { files::ReadAll(p, 9); }},
        {"ReadIfExists", [](const std::string& p) { files::ReadIfExists(p, 9); }},
        {"ReadIfReadable", [](const std::string& p) { files::ReadIfReadable(p, 9); }},
        {"ReadLines", [](const std::string& p) { files::ReadLines(p, 9); }},
        {"ReadAt", [](const std::string& p) { files::ReadAt(p, 9, 0, 166); }},
        {"LineReader", [](const std::string& p) { files::LineReader r(p, 9); }},
        {"OpenRegular", [](const std::string& p) { ::close(files::OpenRegular(p, O_RDWR, 9)); }},
        {"AppendOnce", [](const std::string& p) { files::AppendOnce(p, "x\r\n", 9); }},
        {"WriteAtomic", [](const std::string& p) { files::WriteAtomic(p, "x\r\n", 9); }},
    };
    for (const char* name : {"fifo", "dir", "zero"}) {
        for (const auto& [opName, op] : ops) {
            SCOPED_TRACE(std::string(name) + " " + opName);
            try {
                op(root + "/" + name);
                ADD_FAILURE() << "accepted";
            } catch (const DoorFault& f) {
                EXPECT_EQ(f.Number(), err::PathFileAccess) << f.what();
                EXPECT_EQ(f.Place(), 9);
                EXPECT_NE(std::string(f.what()).find(name), std::string::npos) << f.what();
            }
        }
    }
    EXPECT_TRUE(S_ISFIFO(Lstat(root + "/fifo").st.st_mode));
    EXPECT_TRUE(S_ISLNK(Lstat(root + "/zero").st.st_mode));
    EXPECT_TRUE(Entries("dir").empty());
}

TEST_F(FilesTest, WholeFileReadersStopAtTheirLimit) {
    struct Case {
        size_t size;
        size_t limit;
        bool refused;
    } cases[] = {
        {files::TEXT_FILE_LIMIT, files::TEXT_FILE_LIMIT, false},
        {files::TEXT_FILE_LIMIT + 1, files::TEXT_FILE_LIMIT, true},
        {files::TEXT_FILE_LIMIT + 1, files::SCREEN_FILE_LIMIT, false},
        {files::SCREEN_FILE_LIMIT, files::SCREEN_FILE_LIMIT, false},
        {files::SCREEN_FILE_LIMIT + 1, files::SCREEN_FILE_LIMIT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " of " + std::to_string(c.limit));
        Put("big.ans", std::string(c.size, 'a'));
        for (bool ifExists : {false, true}) {
            try {
                std::string got = ifExists ? *files::ReadIfExists(root + "/big.ans", 8, c.limit)
                                           : files::ReadAll(root + "/big.ans", 8, c.limit);
                EXPECT_FALSE(c.refused);
                EXPECT_EQ(got.size(), c.size);
            } catch (const DoorFault& f) {
                EXPECT_TRUE(c.refused) << f.what();
                EXPECT_EQ(f.Number(), err::OutOfMemory);
                EXPECT_EQ(f.Place(), 8);
                EXPECT_NE(std::string(f.what()).find("big.ans"), std::string::npos);
            }
        }
    }
    // Without a limit given, a reader holds a text file's worth.
    Put("brimval.cfg", std::string(files::TEXT_FILE_LIMIT + 1, '\n'));
    EXPECT_THROW(files::ReadLines(root + "/brimval.cfg", 1), DoorFault);
}

TEST_F(FilesTest, ReadAtGivesOnlyTheRecordAsked) {
    std::string bytes;
    for (int r = 0; r < 10; ++r) bytes += std::string(166, static_cast<char>('0' + r));
    Put("quesnu1", bytes.substr(0, 9 * 166 + 100));  // the last record cut short
    struct Case {
        off_t offset;
        std::string want;
    } cases[] = {
        {0, std::string(166, '0')},
        {3 * 166, std::string(166, '3')},
        {9 * 166, std::string(100, '9')},
        {9 * 166 + 100, ""},
        {50 * 166, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(files::ReadAt(root + "/QUESNU1", 1, c.offset, 166), c.want);
    EXPECT_EQ(files::ReadAt(root + "/quesnu2", 1, 0, 166), std::nullopt);
}

// A line at a time gives what splitting the whole file gives, however the
// lines fall against the reader's buffer.
TEST_F(FilesTest, LineReaderGivesTheLinesOfTheWholeFile) {
    const std::string longLine(20000, 'L');
    const std::vector<std::string> inputs = {
        "",
        "one\r\ntwo\r\n",
        "one\ntwo\nthree",
        "\r\n\r\nx\r\n",
        "a\rb\r\n",
        std::string(16383, 'a') + "\r\nnext\r\n",  // CR and LF in different pieces
        std::string(16384, 'b') + "\nnext",
        longLine + "\r\nafter\r\n",
        "one\r\n" + std::string(20000, 'c') + "\x1atwo\r\n",  // the mark in a later piece
        "one\r\ntwo\r\n\x1a",
    };
    for (const std::string& bytes : inputs) {
        SCOPED_TRACE(bytes.substr(0, 40));
        Put("player.dat", bytes);
        files::LineReader reader(root + "/PLAYER.DAT", 1, 30000);
        EXPECT_TRUE(reader.Found());
        std::vector<std::string> got;
        for (std::string line; reader.Next(line);) got.push_back(line);
        EXPECT_EQ(got, files::SplitLines(bytes));
    }
    // A line longer than the reader keeps is cut; the next line is whole.
    Put("player.dat", longLine + "\r\nafter\r\n");
    files::LineReader cut(root + "/player.dat", 1, 100);
    std::string line;
    ASSERT_TRUE(cut.Next(line));
    EXPECT_EQ(line, std::string(100, 'L'));
    ASSERT_TRUE(cut.Next(line));
    EXPECT_EQ(line, "after");
    EXPECT_FALSE(cut.Next(line));

    files::LineReader missing(root + "/nothing.dat", 1);
    EXPECT_FALSE(missing.Found());
    EXPECT_FALSE(missing.Next(line));
}

}  // namespace
