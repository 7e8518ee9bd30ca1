// DOS paths, line splitting, atomic rewrites and single-write appends on a
// scratch directory made by each test.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "platform/DoorFault.h"
#include "platform/Files.h"
#include "support/ProcessState.h"

namespace {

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
        {EFBIG, 61},  {ENOTDIR, 76}, {EIO, 57},  {EBADF, 57},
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
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim {100, 100};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        try {
            files::WriteAtomic(root + "/BULLETIN.TXT", std::string(5000, 'n'), 3);
            ::_exit(1);
        } catch (const DoorFault& f) {
            ::_exit(f.Number() == err::DiskFull && f.Place() == 3 ? 0 : 2);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no fault raised, 2: wrong fault";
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
    std::vector<std::string> lines = files::ReadLines(path, 1);
    ASSERT_EQ(lines.size(), static_cast<size_t>(children * perChild));
    std::map<int, int> nextOf;
    for (const std::string& l : lines) {
        int c = -1, i = -1;
        ASSERT_EQ(std::sscanf(l.c_str(), "node %d entry %d ", &c, &i), 2) << l;
        ASSERT_EQ(l.substr(l.size() - 200), std::string(200, static_cast<char>('a' + c))) << l;
        EXPECT_EQ(i, nextOf[c]++);  // each node's entries in its own order
    }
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
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{before.size() + 20, before.size() + 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int code = 1;
        try {
            files::AppendOnce(path, "\"12-23-2026\"\r\n\"Ada Lovelace\"\r\n", 1);
        } catch (const DoorFault& f) {
            code = f.Number() == err::DiskFull ? 0 : 2;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the short append was not reported as a full disk";
    EXPECT_EQ(Get("player.dat"), before);
    files::AppendOnce(path, "\"12-23-2026\"\r\n\"Bob\"\r\n", 1);
    EXPECT_EQ(Get("player.dat"), before + "\"12-23-2026\"\r\n\"Bob\"\r\n");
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
    EXPECT_TRUE(testsupport::BlockedInSyscall(pid, SYS_flock));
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

void Age(const std::string& path, int seconds) {
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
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

}  // namespace
