// brimval --check run as a sysop runs it, as the door's user, on door
// directories broken in the ways a new installation is: each names its
// problem in a line of its own and exits 1; the demo installation exits 0;
// and nothing in the directory changes.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/E2eFiles.h"
#include "support/Programs.h"

namespace fs = std::filesystem;

namespace {

// The door's user: nobody when the tests run as root (who passes every
// permission check), else the user running them.
struct DoorUser {
    uid_t uid;
    gid_t gid;
};
// Where the system has no account called nobody, 65534 stands in for both ids. The ids are copied
// out at once, because getpwnam hands back a buffer that a later lookup may overwrite.
DoorUser TheDoorUser() {
    if (::geteuid() != 0) return {::geteuid(), ::getegid()};
    const passwd* nobody = ::getpwnam("nobody");
    return nobody ? DoorUser{nobody->pw_uid, nobody->pw_gid} : DoorUser{65534, 65534};
}

// Gives everything under `dir` (and `dir`) to the door's user.
void GiveToDoorUser(const std::string& dir) {
    // Without root the files already belong to the user running the tests, who is the door's user
    // too, and giving files away would be refused.
    if (::geteuid() != 0) return;
    const DoorUser u = TheDoorUser();
    // lchown changes a symbolic link itself and not its target, and the iterator below does not
    // descend through linked directories, so ownership changes stay inside `dir`. A failed
    // assertion returns from this helper, while the calling test goes on.
    ASSERT_EQ(::lchown(dir.c_str(), u.uid, u.gid), 0);
    for (const auto& e : fs::recursive_directory_iterator(dir))
        ASSERT_EQ(::lchown(e.path().c_str(), u.uid, u.gid), 0) << e.path();
}

// What a run left behind. status is the exit code, or -1 when the pipe could not be made or a
// signal ended the program; 97, 98 and 99 come from the child when it fails before the program
// starts. A test that expects 0 or 1 fails on each of these.
struct Outcome {
    int status = -1;
    std::string out;
    // Whether a line of the output holds `text`.
    bool Says(const std::string& text) const {
        // The text has to lie within one line: a message broken over two lines is not found, which
        // holds the program to naming each problem in a line of its own.
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

// brimval --check ARGS in `dir`, with only `env` (and PATH) in its
// environment, as the door's user unless `asRoot`.
Outcome RunCheck(const std::string& dir, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env = {}, bool asRoot = false) {
    std::vector<std::string> words = e2e::ProgramArgv("brimval");
    words.push_back("--check");
    words.insert(words.end(), args.begin(), args.end());
    // The child gets this list instead of the tests' own environment, so a RERUDIRAR_LOG,
    // BBSDEV_DRP or PCBNODE set in the shell that runs the tests cannot change a result.
    std::vector<std::string> vars = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
    for (const auto& [name, value] : env) vars.push_back(name + "=" + value);
    int out[2];
    if (::pipe(out) != 0) return {};
    const DoorUser user = TheDoorUser();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(out[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        // Groups go first and the user last: once setuid has given root up, the process may no
        // longer change its groups. A step that fails ends the child, as a check still run as root
        // would pass the permission tests. _exit leaves out the exit handlers and buffered output
        // copied from the test process.
        if (::geteuid() == 0 && !asRoot) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0)
                ::_exit(97);
        }
        // The directory is entered after the user has changed, so the door's user needs search
        // permission on it. The cases name brimval.cfg without a path and rely on this being the
        // current directory.
        if (::chdir(dir.c_str()) != 0) ::_exit(98);
        // The arrays hold pointers into words and vars, so neither may change between here and the
        // exec. Both arrays must end in a null pointer.
        std::vector<char*> argv, envp;
        for (std::string& w : words) argv.push_back(w.data());
        for (std::string& v : vars) envp.push_back(v.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        ::execvpe(argv[0], argv.data(), envp.data());  // a wrapper may be a bare name
        ::_exit(99);
    }
    ::close(out[1]);
    // The parent has closed its own write end, without which the loop below would never see the
    // end of the output. Reading comes before waitpid: a child that fills the pipe blocks until
    // someone reads, and a parent already waiting for it would hang.
    Outcome o;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) o.out.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

// The demo installation: the door directory the build lays out.
void CopyDemo(const std::string& dir) {
    // The copy is one level deep and expects plain files: copy_file throws on a directory.
    for (const auto& e : fs::directory_iterator(std::string(BRIM_BIN_DIR) + "/../doordir"))
        fs::copy_file(e.path(), fs::path(dir) / e.path().filename());
}

std::string ProblemCount(size_t n) {
    // The text stops before the directory, which the caller adds: 1 gives "brimval --check: 1
    // problem in " and 3 gives "brimval --check: 3 problems in ".
    return "brimval --check: " + std::to_string(n) + (n == 1 ? " problem" : " problems") + " in ";
}

struct BrokenCase {
    const char* name;
    // Breaks the demo directory `dir` (before it is given to the door's user).
    std::function<void(const std::string& dir)> prepare;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    // The line that names the problem; ${DIR} stands for the directory.
    std::string says;
    // Compared with the count in the program's summary line, so a row also fails when its breakage
    // makes the check report something else besides.
    size_t problems = 1;
    // Done after the directory is the door user's: what must belong to another.
    std::function<void(const std::string& dir)> afterOwned = nullptr;
    bool needsRoot = false;
};

// ${DIR} is the directory, ${USER} the door's user.
std::string Expand(std::string text, const std::string& dir) {
    const passwd* pw = ::getpwuid(TheDoorUser().uid);
    const std::string user = pw ? pw->pw_name : "uid " + std::to_string(TheDoorUser().uid);
    // Each pass searches from the start again, so the text put in must not hold the placeholder
    // itself. 6 and 7 are the lengths of ${DIR} and ${USER}.
    for (size_t at; (at = text.find("${DIR}")) != std::string::npos;) text.replace(at, 6, dir);
    for (size_t at; (at = text.find("${USER}")) != std::string::npos;) text.replace(at, 7, user);
    return text;
}

void Write(const std::string& path, const std::string& bytes) { e2e::WriteFile(path, bytes); }
void Mode(const std::string& path, mode_t mode) { ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path; }

}  // namespace

TEST(DoorCheck, TheDemoInstallationIsReady) {
    e2e::ScratchDir dir;
    CopyDemo(dir.Path());
    GiveToDoorUser(dir.Path());
    const Outcome o = RunCheck(dir.Path(), {"brimval.cfg", "/FD", "--node", "2"});
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_TRUE(o.Says("brimval --check: all is well in " + dir.Path())) << o.out;
    // The run directory is looked at, never made.
    EXPECT_TRUE(o.Says("run directory run is not there yet; the door makes it")) << o.out;
}

TEST(DoorCheck, NamesEachProblemOfABrokenDoorDirectory) {
    const std::vector<BrokenCase> cases = {
        {"no configuration", [](const std::string& d) { fs::remove(d + "/brimval.cfg"); },
         {"brimval.cfg"}, {}, "configuration brimval.cfg is not in ${DIR}: run instbrim there"},
        {"no configuration named", [](const std::string&) {}, {}, {},
         "no configuration file named"},
        {"short configuration",
         [](const std::string& d) { Write(d + "/brimval.cfg", "DOOR.SYS\r\nBBS\r\n"); },
         {"brimval.cfg"}, {}, "configuration brimval.cfg has 2 lines; the door needs four"},
        {"no questions-per-day line",
         [](const std::string& d) { Write(d + "/brimval.cfg", "DOOR.SYS\r\nBBS\r\nJo\r\nDoe\r\n"); },
         {"brimval.cfg"}, {}, "brimval.cfg line 5 (questions per day)"},
        {"questions per day too large",
         [](const std::string& d) {
             Write(d + "/brimval.cfg", "DOOR.SYS\r\nBBS\r\nJo\r\nDoe\r\n99999\r\n");
         },
         {"brimval.cfg"}, {}, "brimval.cfg line 5 (questions per day)"},
        {"a question file missing", [](const std::string& d) { fs::remove(d + "/quesnu7"); },
         {"brimval.cfg"}, {}, "question bank: quesnu7 is missing from ${DIR}"},
        {"the whole bank missing",
         [](const std::string& d) {
             // With all 30 gone the check has to give one line and a count of 1, not a problem for
             // each file.
             for (int f = 1; f <= 30; ++f) fs::remove(d + "/quesnu" + std::to_string(f));
         },
         {"brimval.cfg"}, {}, "question bank: none of quesnu1 to quesnu30 is in ${DIR}"},
        {"a question file cut short",
         [](const std::string& d) { fs::resize_file(d + "/quesnu3", 500); }, {"brimval.cfg"}, {},
         "question file quesnu3: records 4 to 10 cannot be asked"},
        {"a record without its letter",
         [](const std::string& d) {
             // Records are 166 bytes long, so index 4 * 166 + 165 = 829 is the last byte of the
             // fifth record, and record 5 is named. In the row above, 500 bytes hold three whole
             // records (498 bytes) and two bytes of the fourth, hence records 4 to 10.
             std::string bytes = e2e::ReadFile(d + "/quesnu12");
             bytes[4 * 166 + 165] = 'D';
             Write(d + "/quesnu12", bytes);
         },
         {"brimval.cfg"}, {}, "question file quesnu12: record 5 cannot be asked"},
        {"a question file not readable", [](const std::string& d) { Mode(d + "/quesnu9", 0); },
         {"brimval.cfg"}, {},
         "question file quesnu9: open quesnu9: Permission denied: the game cannot read it"},
        {"a screen missing", [](const std::string& d) { fs::remove(d + "/main.ans"); },
         {"brimval.cfg"}, {}, "screen main.ans is missing from ${DIR}"},
        {"a read-only door directory", [](const std::string& d) { Mode(d, 0555); },
         {"brimval.cfg"}, {}, "door directory ${DIR}: ${USER} cannot create files there", 3},
        {"a read-only play log",
         [](const std::string& d) {
             Write(d + "/player.dat", "");
             Mode(d + "/player.dat", 0444);
         },
         {"brimval.cfg"}, {}, "player.dat: ${USER} cannot write it: let ${USER} write it (chmod u+w"},
        {"a read-only top ten",
         [](const std::string& d) {
             Write(d + "/brimval.BUL", "brimval.BLT\r\n" + std::string(10 * 11, 'x'));
             Mode(d + "/brimval.BUL", 0444);
         },
         {"brimval.cfg"}, {}, "brimval.BUL: ${USER} cannot write it"},
        {"the session log elsewhere in a missing directory", [](const std::string&) {},
         {"brimval.cfg"}, {{"RERUDIRAR_LOG", "/nonexistent/brimval/brimval.log"}},
         "directory /nonexistent/brimval (for /nonexistent/brimval/brimval.log (RERUDIRAR_LOG)) "
         "does not exist"},
        {"the drop file's directory missing",
         [](const std::string& d) { Write(d + "/brimval.cfg", d + "/node1/DOOR.SYS\r\nB\r\nJo\r\nDoe\r\n20\r\n"); },
         {"brimval.cfg"}, {},
         "drop file ${DIR}/node1/DOOR.SYS (brimval.cfg line 1): its directory ${DIR}/node1 does "
         "not exist"},
        {"the drop file's directory not writable",
         [](const std::string& d) {
             // 0555 leaves the door's user able to enter and list node1 but not to create files in
             // it. The directory stays empty, so the clean-up can remove it with write permission
             // on its parent alone.
             fs::create_directory(d + "/node1");
             Mode(d + "/node1", 0555);
             Write(d + "/brimval.cfg", d + "/node1/door.sys\r\nB\r\nJo\r\nDoe\r\n20\r\n");
         },
         {"brimval.cfg"}, {},
         "drop file ${DIR}/node1/door.sys (brimval.cfg line 1): ${USER} cannot create files in "
         "${DIR}/node1, where the door replaces the file"},
        {"the drop file not writable",
         [](const std::string& d) {
             e2e::WriteFile(d + "/DOOR.SYS", e2e::CrLfLines(e2e::DoorSysLines()));
             Mode(d + "/DOOR.SYS", 0444);
         },
         {"brimval.cfg"}, {}, "so the BBS never gets the caller's time back"},
        {"a drop file the door does not know",
         [](const std::string& d) { Write(d + "/brimval.cfg", "/bbs/node1/caller.txt\r\nB\r\nJo\r\nDoe\r\n20\r\n"); },
         {"brimval.cfg"}, {}, "drop file /bbs/node1/caller.txt (brimval.cfg line 1) is none of"},
        {"--dropfile over line 1", [](const std::string&) {},
         {"brimval.cfg", "--dropfile", "/nonexistent/node 5/DOOR.SYS"}, {},
         "drop file /nonexistent/node 5/DOOR.SYS (--dropfile): its directory /nonexistent/node 5 "
         "does not exist"},
        {"BBSDEV_DRP over line 1", [](const std::string&) {}, {"brimval.cfg"},
         {{"BBSDEV_DRP", "/nonexistent/n1/BBSDEV.DRP"}},
         "drop file /nonexistent/n1/BBSDEV.DRP (BBSDEV_DRP): its directory /nonexistent/n1 does not "
         "exist"},
        {"a placeholder expanded",
         [](const std::string& d) { Write(d + "/brimval.cfg", d + "/node%PCBNODE%/DOOR.SYS\r\nB\r\nJo\r\nDoe\r\n20\r\n"); },
         {"brimval.cfg"}, {{"PCBNODE", "7"}},
         "drop file ${DIR}/node7/DOOR.SYS (brimval.cfg line 1): its directory ${DIR}/node7 does "
         "not exist"},
        {"a placeholder not set",
         [](const std::string& d) {
             // With the variable unset the path may shrink to node/DOOR.SYS; node is made so that
             // a missing directory does not add a second problem to the count.
             fs::create_directory(d + "/node");
             Write(d + "/brimval.cfg", d + "/node%PCBNODE%/DOOR.SYS\r\nB\r\nJo\r\nDoe\r\n20\r\n");
         },
         {"brimval.cfg"}, {}, "brimval.cfg line 1 uses %PCBNODE%, which is not set here"},
        {"a node number that is none", [](const std::string&) {}, {"brimval.cfg", "--node", "0"}, {},
         "command line: --node 0 is not a node number"},
        {"a run directory open to others",
         [](const std::string& d) {
             fs::create_directory(d + "/run");
             Mode(d + "/run", 0755);
         },
         {"brimval.cfg"}, {}, "run directory run is open to other users (mode 755"},
        {"a run directory that is a link",
         [](const std::string& d) {
             // The link's target is a proper directory with mode 0700, so the link itself is the
             // one thing left to object to.
             fs::create_directory(d + "/elsewhere");
             Mode(d + "/elsewhere", 0700);
             fs::create_directory_symlink("elsewhere", d + "/run");
         },
         {"brimval.cfg"}, {}, "run directory run is a symbolic link"},
        {"a run directory of another user",
         [](const std::string&) {}, {"brimval.cfg"}, {},
         "run directory run belongs to uid 0", 1,
         [](const std::string& d) {
             // Made by root after GiveToDoorUser, so it stays uid 0's. With mode 0700 the owner is
             // all that is wrong with it.
             fs::create_directory(d + "/run");
             Mode(d + "/run", 0700);
         },
         true},
        {"a run directory named where none can be made", [](const std::string&) {}, {"brimval.cfg"},
         {{"RERUDIRAR_RUNDIR", "/nonexistent/brimval/run"}},
         "run directory /nonexistent/brimval/run (RERUDIRAR_RUNDIR): /nonexistent/brimval does "
         "not exist"},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) continue;  // nobody else can own it
        e2e::ScratchDir dir;
        CopyDemo(dir.Path());
        c.prepare(dir.Path());
        // prepare comes before this so that what it makes becomes the door user's; afterOwned
        // comes after it so that what it makes does not.
        GiveToDoorUser(dir.Path());
        if (c.afterOwned) c.afterOwned(dir.Path());
        const Outcome o = RunCheck(dir.Path(), c.args, c.env);
        Mode(dir.Path(), 0755);  // for the clean-up
        EXPECT_EQ(o.status, 1) << o.out;
        EXPECT_TRUE(o.Says(Expand(c.says, dir.Path()))) << o.out;
        EXPECT_TRUE(o.Says(ProblemCount(c.problems) + dir.Path())) << o.out;
    }
}

TEST(DoorCheck, AsRootNamesTheUserWhoMustRunIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    e2e::ScratchDir dir;
    CopyDemo(dir.Path());
    GiveToDoorUser(dir.Path());
    // The path with a space shows whether the suggested command is quoted: it must come back as
    // '/bbs/node 1/door.sys', ready to paste into a shell.
    const Outcome o = RunCheck(dir.Path(), {"brimval.cfg", "--dropfile", "/bbs/node 1/door.sys"},
                               {}, true);
    EXPECT_EQ(o.status, 1) << o.out;
    const std::string user = ::getpwuid(TheDoorUser().uid)->pw_name;
    EXPECT_TRUE(o.Says("run as root")) << o.out;
    EXPECT_TRUE(o.Says("runuser -u " + user + " -- " + e2e::ProgramDir() +
                       "/brimval --check brimval.cfg --dropfile '/bbs/node 1/door.sys'"))
        << o.out;

    // A door directory of root's is root's door: the check goes on as root.
    ASSERT_EQ(::chown(dir.Path().c_str(), 0, 0), 0);
    // Just the directory was handed to root; the files in it still belong to the door's user, so
    // it is the directory's owner that decides.
    const Outcome mine = RunCheck(dir.Path(), {"brimval.cfg"}, {}, true);
    EXPECT_EQ(mine.status, 0) << mine.out;
}

// The check reads and asks; it makes, changes and removes nothing: not
// in the door directory, not the drop file, not a run directory it finds
// missing, not with problems to report.
TEST(DoorCheck, WritesNothing) {
    e2e::ScratchDir dir;
    CopyDemo(dir.Path());
    fs::create_directory(dir / "node1");
    e2e::WriteFile(dir / "node1/DOOR.SYS", e2e::CrLfLines(e2e::DoorSysLines()));
    Write(dir / "brimval.cfg", dir / "node1/DOOR.SYS\r\nB\r\nJo\r\nDoe\r\n20\r\n");
    Write(dir / "player.dat", "\"01-01-2027\"\r\n\"Jo Doe\"\r\n");
    Write(dir / "qasked.dat", "1,1\r\n");
    fs::remove(dir / "quesnu4");
    GiveToDoorUser(dir.Path());
    auto listing = [&] {
        std::map<std::string, std::string> seen;
        for (const auto& e : fs::recursive_directory_iterator(dir.Path())) {
            struct stat st;
            EXPECT_EQ(::lstat(e.path().c_str(), &st), 0);
            // The change time moves with a write, a chmod or a chown and cannot be set back the
            // way the modification time can, so a file rewritten and given its old modification
            // time still shows. The access time is left out, since reading may move it.
            seen[e.path().string()] = std::to_string(st.st_size) + " " + std::to_string(st.st_mode) +
                                      " " + std::to_string(st.st_mtim.tv_sec) + "." +
                                      std::to_string(st.st_mtim.tv_nsec) + " " +
                                      std::to_string(st.st_ctim.tv_sec) + "." +
                                      std::to_string(st.st_ctim.tv_nsec);
        }
        // The iterator does not visit the directory itself. Its modification time moves when an
        // entry is created or removed, so a temporary file that is gone again by the end is still
        // noticed.
        struct stat st;
        EXPECT_EQ(::stat(dir.Path().c_str(), &st), 0);
        seen["."] = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        return seen;
    };
    // Taken after GiveToDoorUser, whose chown moves the change times.
    const auto before = listing();
    const Outcome o = RunCheck(dir.Path(), {"brimval.cfg", "/FD"});
    EXPECT_EQ(o.status, 1) << o.out;
    EXPECT_TRUE(o.Says("quesnu4 is missing")) << o.out;
    EXPECT_EQ(listing(), before) << o.out;
}
