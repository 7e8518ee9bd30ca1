// The run directory: which ones a door or a watcher trusts, the sockets'
// paths in it, and which names in it are nodes.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "watch/rundir.h"
#include "watch_scratch.h"

namespace {

namespace fs = std::filesystem;

// Makes an empty plain file. A failure to open it passes silently here and shows in the caller's
// expectations.
void Touch(const std::string& path) {
    if (std::FILE* f = std::fopen(path.c_str(), "w")) std::fclose(f);
}

TEST(RunDirectory, RefusesWhatItCannotTrust) {
    watchtest::Scratch scratch;
    struct Case {
        const char* what;
        // Builds its case inside the scratch directory it is given and returns the path to check,
        // so the cases need names of their own to share one scratch.
        std::function<std::string(const std::string&)> make;  // gives the run directory
        const char* reason;
    } cases[] = {
        {"a symbolic link to a closed directory",
         [](const std::string& d) {
             // The target is itself a closed directory, so the link is the only thing left to
             // refuse.
             fs::create_directory(d + "/real");
             ::chmod((d + "/real").c_str(), 0700);
             fs::create_directory_symlink(d + "/real", d + "/link");
             return d + "/link";
         },
         "is a symbolic link"},
        {"a file",
         [](const std::string& d) {
             Touch(d + "/file");
             ::chmod((d + "/file").c_str(), 0600);
             return d + "/file";
         },
         "is not a directory"},
        {"mode 0755",
         [](const std::string& d) {
             // The mode is set by chmod afterwards, because the one create_directory gives depends
             // on the umask of whoever runs the test.
             fs::create_directory(d + "/open");
             ::chmod((d + "/open").c_str(), 0755);
             return d + "/open";
         },
         "open to other users (mode 755"},
        {"mode 0770",
         [](const std::string& d) {
             // Nothing for others here, only for the group: that alone must be enough to refuse.
             fs::create_directory(d + "/group");
             ::chmod((d + "/group").c_str(), 0770);
             return d + "/group";
         },
         "open to other users (mode 770"},
        {"missing, not to be made", [](const std::string& d) { return d + "/missing"; }, "No such file"},
    };
    for (const Case& c : cases) {
        std::string why;
        const std::string dir = c.make(scratch.dir);
        // With false the check may not create anything, which is what makes the missing directory
        // a failure.
        EXPECT_FALSE(watch::CheckRunDirectory(dir, false, why)) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        EXPECT_NE(why.find(dir), std::string::npos) << "the reason names the directory: " << why;
        // Making it changes nothing for one that is there.
        std::string again;
        // Leaves out the missing directory, which true would create and then accept.
        // symlink_status looks at the link itself, not at its target.
        if (fs::exists(fs::symlink_status(dir))) {
            EXPECT_FALSE(watch::CheckRunDirectory(dir, true, again)) << c.what;
        }
    }
}

TEST(RunDirectory, RefusesOneOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a directory away";
    watchtest::Scratch scratch;
    const std::string dir = scratch.dir + "/theirs";
    fs::create_directory(dir);
    ::chmod(dir.c_str(), 0700);
    // The mode is already 0700, so the owner is the only thing wrong. Root could use the directory
    // all the same, but it must be refused.
    ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    std::string why;
    EXPECT_FALSE(watch::CheckRunDirectory(dir, false, why));
    EXPECT_NE(why.find("belongs to uid 65534"), std::string::npos) << why;
}

TEST(RunDirectory, AcceptsAClosedOneAndMakesAMissingOneClosed) {
    watchtest::Scratch scratch;
    const std::string existing = scratch.dir + "/run";
    fs::create_directory(existing);
    ::chmod(existing.c_str(), 0700);
    std::string why;
    EXPECT_TRUE(watch::CheckRunDirectory(existing, false, why)) << why;

    // Even under a umask that would leave it open.
    const mode_t mask = ::umask(0);
    const std::string made = scratch.dir + "/made";
    // The result is kept and checked only after the umask is restored: the umask belongs to the
    // whole process, and a failing ASSERT would return with it still at 0.
    const bool ok = watch::CheckRunDirectory(made, true, why);
    ::umask(mask);
    ASSERT_TRUE(ok) << why;
    struct stat st;
    // lstat does not follow links, so a link to a directory would not pass for one here.
    ASSERT_EQ(::lstat(made.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(RunDirectory, SocketPathsFitASocketAddressOrAreRefused) {
    // One byte of sun_path is kept for the closing NUL.
    const size_t room = sizeof(sockaddr_un{}.sun_path) - 1;  // 107
    const std::string tail = "/node1.sock";
    std::string why;
    // The tail is 11 characters, so 96 times 'd' gives 96 + 11 = 107 and just fits; one more makes
    // 108. No such directory exists: the path is only put together, not looked up.
    const std::string fits = std::string(room - tail.size(), 'd');
    EXPECT_EQ(watch::SocketPath(fits, 1, why), fits + tail);
    const std::string over = fits + "d";
    // An empty string is the sign of refusal, with the reason left in why.
    EXPECT_EQ(watch::SocketPath(over, 1, why), "");
    EXPECT_NE(why.find("longer than a Unix socket address holds (107 bytes)"), std::string::npos) << why;
    EXPECT_EQ(watch::SocketPath("run", 12, why), "run/node12.sock");
}

TEST(RunDirectory, NodesAreTheSocketsNamedAsNodes) {
    watchtest::Scratch scratch;
    // Near misses among the names: number 0, a leading zero, a sign, too many digits, text before
    // or after the pattern, and no number at all.
    for (const char* name : {"node1.sock", "node12.sock", "node3.sock", "node0.sock", "nodeX.sock",
                             "node1.sock.bak", "node01.sock", "node.sock", "xnode2.sock", "node4.sok",
                             "node123456.sock", "node-5.sock", "node7"})
        Touch(scratch.dir + "/" + name);
    // The order is by number, not by name, which would put node12 before node3. These are plain
    // files, so it is the name that counts, not the file's type.
    EXPECT_EQ(watch::NodesIn(scratch.dir), (std::vector<int>{1, 3, 12}));
    EXPECT_TRUE(watch::NodesIn(scratch.dir + "/missing").empty());
}

TEST(RunDirectory, ConnectingToASocketNobodyAnswersSaysSo) {
    watchtest::Scratch scratch;
    const std::string path = scratch.dir + "/node1.sock";
    // A door that was killed: its socket stays, nothing listens.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    // bind creates the socket's file and closing the descriptor does not remove it, which leaves
    // what a killed door leaves.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    EXPECT_EQ(watch::ConnectTo(path), -1);
    // errno must still be that of the failed connect when ConnectTo() returns. It tells a socket
    // left behind (ECONNREFUSED) from a node with no socket at all (ENOENT), since both give -1.
    EXPECT_EQ(errno, ECONNREFUSED);
    EXPECT_EQ(watch::ConnectTo(scratch.dir + "/node2.sock"), -1);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
