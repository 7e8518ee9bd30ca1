// brimwatch against small fake doors that speak the protocol on real
// sockets: the list asked of every node (and run as the real program), the
// attached conversation from the greeting to its every end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "brimwatch/attach.h"
#include "brimwatch/list.h"
#include "support/Programs.h"
#include "watch/protocol.h"
#include "watch_scratch.h"

namespace {

using watch::Type;

// One end of a connection, read frame by frame.
class Peer {
public:
    explicit Peer(int fd) : fd_(fd) {}
    void Send(const std::string& bytes) {
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    // The next frame, or nothing at the end of the connection or after `ms`.
    std::optional<watch::FrameReader::Got> Next(int ms = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (auto got = reader_.Next()) return got;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char buffer[8192];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) return std::nullopt;
            reader_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
        }
    }

private:
    int fd_;
    watch::FrameReader reader_;
};

int Listen(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A node's socket served by a thread: each connection, up to `connections`,
// goes to the handler, then is closed.
class FakeNode {
public:
    using Handler = std::function<void(int fd)>;
    FakeNode(const std::string& dir, int node, Handler handler, int connections = 1)
        : listener_(Listen(dir + "/node" + std::to_string(node) + ".sock")) {
        thread_ = std::thread([this, handler, connections] {
            for (int i = 0; i < connections && listener_ >= 0; ++i) {
                pollfd p{listener_, POLLIN, 0};
                if (::poll(&p, 1, 10000) <= 0) return;
                const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) return;
                handler(fd);
                ::close(fd);
            }
        });
    }
    ~FakeNode() {
        thread_.join();
        if (listener_ >= 0) ::close(listener_);
    }
    bool Listening() const { return listener_ >= 0; }

private:
    int listener_;
    std::thread thread_;
};

// A socket left by a door that was killed: nobody answers it.
void StaleNode(const std::string& dir, int node) {
    const int fd = Listen(dir + "/node" + std::to_string(node) + ".sock");
    ASSERT_GE(fd, 0);
    ::close(fd);
}

std::string ClosedRunDirectory(const watchtest::Scratch& scratch) {
    const std::string dir = scratch.dir + "/run";
    ::mkdir(dir.c_str(), 0700);
    return dir;
}

watch::NodeInfo Caller(const std::string& name) {
    watch::NodeInfo info;
    info.node = 1;
    info.line = watch::LineKind::Stdio;
    info.charset = watch::Charset::Cp437;
    info.question = 4;
    info.questions = 10;
    info.score = 3000;
    info.minutesLeft = 55;
    info.secondsSinceKey = 12;
    info.name = name;
    return info;
}

// Answers an Info greeting with `info`; notes the greeting it had.
FakeNode::Handler Answers(watch::NodeInfo info, std::optional<watch::Hello>* greeting = nullptr) {
    return [info, greeting](int fd) {
        Peer door(fd);
        const auto hello = door.Next();
        if (hello && hello->type == Type::Hello && greeting) *greeting = watch::DecodeHello(hello->payload);
        door.Send(watch::EncodeInfo(info));
    };
}

FakeNode::Handler Says(std::string bytes) {
    return [bytes](int fd) {
        Peer door(fd);
        door.Next();
        door.Send(bytes);
    };
}

TEST(BrimwatchQuery, EveryNodeIsAskedAndTheDeadOnesLeftOut) {
    watchtest::Scratch scratch;
    const std::string dir = ClosedRunDirectory(scratch);
    std::optional<watch::Hello> greeting;
    FakeNode one(dir, 1, Answers(Caller("Jane Doe"), &greeting));
    StaleNode(dir, 2);
    FakeNode three(dir, 3, Says(watch::EncodeBye("not allowed: only the door's own user and root may watch")));
    // Greeted, never answers: waits for the watcher to give up.
    FakeNode four(dir, 4, [](int fd) {
        Peer door(fd);
        door.Next();
        door.Next(5000);
    });
    FakeNode five(dir, 5, [](int) {});  // ending: closes without a word
    FakeNode six(dir, 6, Says(watch::Frame(static_cast<Type>(0x99), "??")));
    ASSERT_TRUE(one.Listening() && three.Listening() && four.Listening() && five.Listening() && six.Listening());

    const auto started = std::chrono::steady_clock::now();
    const std::vector<brimwatch::NodeStatus> nodes = brimwatch::QueryNodes(dir, 500);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, std::chrono::milliseconds(2000)) << "the nodes are asked together, the silent one once";

    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[0].node, 1);
    ASSERT_TRUE(nodes[0].info);
    EXPECT_EQ(nodes[0].info->name, "Jane Doe");
    EXPECT_EQ(nodes[0].info->score, 3000);
    ASSERT_TRUE(greeting);
    EXPECT_EQ(greeting->version, watch::Version);
    EXPECT_EQ(greeting->mode, watch::Mode::Info);
    EXPECT_EQ(nodes[1].node, 3);
    EXPECT_FALSE(nodes[1].info);
    EXPECT_EQ(nodes[1].problem, "not allowed: only the door's own user and root may watch");
    EXPECT_EQ(nodes[2].node, 4);
    EXPECT_EQ(nodes[2].problem, "no answer");
    EXPECT_EQ(nodes[3].node, 6);
    EXPECT_EQ(nodes[3].problem, "sent a malformed answer");
}

struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// The real brimwatch, its output read to the end; `fd3` becomes its
// descriptor 3 when given.
ProgramRun RunBrimwatch(const std::vector<std::string>& args, int fd3 = -1) {
    std::vector<std::string> words = e2e::ProgramArgv("brimwatch");
    words.insert(words.end(), args.begin(), args.end());
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        if (fd3 >= 0) ::dup2(fd3, 3);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::unsetenv("RERUDIRAR_RUNDIR");
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());  // a wrapper may be a bare name
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ProgramRun run;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < end) {
        if (::poll(fds, 2, 1000) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !fds[i].revents) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(n));
        }
    }
    if (open > 0) ::kill(pid, SIGKILL);
    for (const pollfd& p : fds)
        if (p.fd >= 0) ::close(p.fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

TEST(BrimwatchProgram, ListsTheLiveNodesWithTheirNamesMadeSafe) {
    watchtest::Scratch scratch;
    const std::string dir = ClosedRunDirectory(scratch);
    FakeNode one(dir, 1, Answers(Caller("Ren\x82 \x1b[2J\x1b]0;owned\x07")));
    StaleNode(dir, 2);
    const ProgramRun run = RunBrimwatch({"--rundir", dir});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "NODE  CALLER                LINE    CHARSET   QUESTION    SCORE   LEFT    IDLE\n"
              "   1  Ren\xC3\xA9 ?[2J?]0;owned?   stdio   CP437         4/10     3000    55m     12s\n");
}

TEST(BrimwatchProgram, SaysWhenNoNodeIsLiveAndRefusesAnOpenRunDirectory) {
    watchtest::Scratch scratch;
    const std::string dir = ClosedRunDirectory(scratch);
    StaleNode(dir, 1);
    ProgramRun run = RunBrimwatch({"--rundir", dir});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "no live nodes\n");
    run = RunBrimwatch({"--rundir", scratch.dir + "/never-made"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "no live nodes\n");

    ::chmod(dir.c_str(), 0755);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--rundir", dir},
                                                 std::vector<std::string>{"--rundir", dir, "1"}}) {
        run = RunBrimwatch(args);
        EXPECT_EQ(run.status, 1) << args.size();
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("is open to other users"), std::string::npos) << run.err;
    }
}

TEST(BrimwatchProgram, AnAttachTheDoorRefusesEndsWithItsReason) {
    watchtest::Scratch scratch;
    const std::string dir = ClosedRunDirectory(scratch);
    std::optional<watch::Hello> greeting;
    FakeNode one(dir, 1, [&greeting](int fd) {
        Peer door(fd);
        if (auto hello = door.Next()) greeting = watch::DecodeHello(hello->payload);
        door.Send(watch::EncodeBye("too many watchers on this node"));
    });
    StaleNode(dir, 2);
    ProgramRun run = RunBrimwatch({"--rundir", dir, "1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "brimwatch: too many watchers on this node\n");
    ASSERT_TRUE(greeting);
    EXPECT_EQ(greeting->mode, watch::Mode::Attach);
    EXPECT_EQ(greeting->version, watch::Version);

    run = RunBrimwatch({"--rundir", dir, "2"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("node 2 is not running"), std::string::npos) << run.err;
    run = RunBrimwatch({"--rundir", dir, "--bogus"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("Usage: brimwatch"), std::string::npos) << run.err;
    run = RunBrimwatch({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("Usage: brimwatch", 0), 0u) << run.out;
}

// Started by a door on the sysop's terminal: the door waits on the report
// before it answers anyone, so brimwatch must say how the terminal went
// without waiting for the door's welcome.
TEST(BrimwatchProgram, ReportsWhyItCannotAttachOnTheDoorsDescriptor) {
    watchtest::Scratch scratch;
    const std::string dir = ClosedRunDirectory(scratch);
    std::optional<watch::Hello> greeting;
    FakeNode one(dir, 1, [&greeting](int fd) {
        Peer door(fd);
        if (auto hello = door.Next()) greeting = watch::DecodeHello(hello->payload);
        door.Next(10000);  // never answers: it is waiting for the report
    });
    const auto report = [](const std::vector<std::string>& args, ProgramRun& run) {
        int pipe[2];
        EXPECT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
        run = RunBrimwatch(args, pipe[1]);
        ::close(pipe[1]);
        std::string said;
        char buffer[512];
        for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
        ::close(pipe[0]);
        return said;
    };
    ProgramRun run;
    // Standard input is no terminal here.
    EXPECT_EQ(report({"--rundir", dir, "--report-fd", "3", "1"}, run), "node 1 cannot be shown here: not a terminal\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("brimwatch: node 1 cannot be shown here: not a terminal"), std::string::npos) << run.err;
    ASSERT_TRUE(greeting) << "connected and greeted before the report";
    EXPECT_EQ(greeting->mode, watch::Mode::Attach);

    EXPECT_EQ(report({"--rundir", dir, "--report-fd", "3", "2"}, run),
              "node 2 is not running (no " + dir + "/node2.sock)\n");
    EXPECT_EQ(run.status, 1);
}

// The attached terminal as the tests see it: keys given in advance, every
// model shown noted by its first row and cursor.
class FakeView : public brimwatch::AttachView {
public:
    explicit FakeView(std::deque<int> keys) : keys_(std::move(keys)) {
        (void)!::pipe2(pipe_, O_NONBLOCK | O_CLOEXEC);
        if (!keys_.empty()) (void)!::write(pipe_[1], "k", 1);
    }
    ~FakeView() override {
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }
    void Show(const ConsoleModel& model) override {
        shown.push_back(model.RowText(1).substr(0, 10));
        cursors.emplace_back(model.CursorRow(), model.CursorColumn());
    }
    int KeyHandle() const override { return pipe_[0]; }
    int ReadKey() override {
        if (keys_.empty()) {
            char drain[16];
            while (::read(pipe_[0], drain, sizeof drain) > 0) {
            }
            return 0;
        }
        const int key = keys_.front();
        keys_.pop_front();
        return key;
    }
    void RunShell() override {
        ++shells;
        shownAtShell = shown.empty() ? "" : shown.back();
    }

    std::vector<std::string> shown;
    std::vector<std::pair<int, int>> cursors;
    int shells = 0;
    std::string shownAtShell;

private:
    std::deque<int> keys_;
    int pipe_[2];
};

std::string ScreenOf(const std::string& firstRow, int row = 1, int column = 1) {
    watch::ScreenImage image;
    for (size_t i = 0; i < watch::ScreenCells; ++i) {
        image.cells[2 * i] = ' ';
        image.cells[2 * i + 1] = 0x07;
    }
    for (size_t i = 0; i < firstRow.size(); ++i) image.cells[2 * i] = firstRow[i];
    image.cursorRow = static_cast<uint8_t>(row);
    image.cursorColumn = static_cast<uint8_t>(column);
    return watch::EncodeScreen(image);
}

struct Pair {
    Pair() { (void)!::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds); }
    ~Pair() {
        if (fds[1] >= 0) ::close(fds[1]);
    }
    void CloseDoor() {
        ::close(fds[1]);
        fds[1] = -1;
    }
    int fds[2];  // the watcher's, the door's
};

const std::string Welcome = watch::EncodeWelcome({watch::Version, 3});

TEST(BrimwatchAttach, TheGreetingIsAWelcomeOrTheSessionEndsThere) {
    struct Case {
        const char* what;
        std::string door;  // what the door sends first
        bool close;
        brimwatch::Outcome::Kind kind;
        const char* text;
    } cases[] = {
        {"a welcome", Welcome, false, brimwatch::Outcome::Attached, ""},
        {"a refusal", watch::EncodeBye("not allowed: only the door's own user and root may watch"), false,
         brimwatch::Outcome::Refused, "not allowed: only the door's own user and root may watch"},
        {"a refusal with controls", watch::EncodeBye("bad\x1b[2Jnews"), false, brimwatch::Outcome::Refused,
         "bad?[2Jnews"},
        {"nothing", "", true, brimwatch::Outcome::Refused, "node 3 closed the connection without an answer"},
        {"a screen", ScreenOf("early"), false, brimwatch::Outcome::Broken, "not a greeting"},
        {"another version", watch::EncodeWelcome({2, 3}), false, brimwatch::Outcome::Broken,
         "node 3 speaks protocol version 2, this brimwatch 1"},
        {"a short welcome", watch::Frame(Type::Welcome, "abc"), false, brimwatch::Outcome::Broken,
         "malformed greeting"},
        {"an oversized header", std::string("\x81\x00\xff\xff", 4), false, brimwatch::Outcome::Broken,
         "too long"},
    };
    for (const Case& c : cases) {
        Pair pair;
        if (!c.door.empty()) {
            ASSERT_EQ(::write(pair.fds[1], c.door.data(), c.door.size()), static_cast<ssize_t>(c.door.size()));
        }
        if (c.close) pair.CloseDoor();
        brimwatch::AttachSession session(pair.fds[0], 3);
        const brimwatch::Outcome outcome = session.Greet();
        EXPECT_EQ(outcome.kind, c.kind) << c.what;
        EXPECT_NE(outcome.text.find(c.text), std::string::npos) << c.what << ": " << outcome.text;
    }
}

TEST(BrimwatchAttach, EveryEndOfTheDoorEndsTheSessionWithItsWord) {
    struct Case {
        const char* what;
        std::string after;  // what follows a welcome and a first screen
        brimwatch::Outcome::Kind kind;
        const char* text;
    } cases[] = {
        {"goodbye", watch::EncodeBye("node 3 ended"), brimwatch::Outcome::Ended, "node 3 ended"},
        {"the connection closed", "", brimwatch::Outcome::Ended, "node 3 ended"},
        {"a short screen", watch::Frame(Type::Screen, std::string(10, ' ')), brimwatch::Outcome::Broken,
         "node 3 sent a malformed screen"},
        {"a screen with the cursor off it", watch::Frame(Type::Screen, std::string("\x1a\x01\x01", 3) + std::string(4000, ' ')),
         brimwatch::Outcome::Broken, "malformed screen"},
        {"an unknown frame", watch::Frame(static_cast<Type>(0x99)), brimwatch::Outcome::Broken,
         "unknown type 0x99"},
        {"a frame the watcher sends", watch::EncodeKey('a'), brimwatch::Outcome::Broken, "unknown type 0x02"},
        {"a shell request with a payload", watch::Frame(Type::Shell, "x"), brimwatch::Outcome::Broken,
         "malformed shell request"},
        {"an oversized header", std::string("\x83\x00\x01\x20", 4), brimwatch::Outcome::Broken,
         "longer than 8192 bytes"},
    };
    for (const Case& c : cases) {
        Pair pair;
        const std::string bytes = Welcome + ScreenOf("first") + c.after;
        ASSERT_EQ(::write(pair.fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        if (c.after.empty()) pair.CloseDoor();
        brimwatch::AttachSession session(pair.fds[0], 3);
        ASSERT_EQ(session.Greet().kind, brimwatch::Outcome::Attached) << c.what;
        FakeView view({});
        const brimwatch::Outcome outcome = session.Run(view);
        EXPECT_EQ(outcome.kind, c.kind) << c.what;
        EXPECT_NE(outcome.text.find(c.text), std::string::npos) << c.what << ": " << outcome.text;
        EXPECT_EQ(session.Model().RowText(1).substr(0, 5), "first") << c.what << ": frames before it were taken";
    }
}

TEST(BrimwatchAttach, ScreensAreShownKeysSentAndTheShellRunWhenTheDoorAsks) {
    Pair pair;
    std::vector<int> keys;
    bool shellDone = false;
    bool shellDoneAfterShell = false;
    std::thread door([&] {
        Peer node(pair.fds[1]);
        node.Send(Welcome + ScreenOf("first", 2, 3));
        while (keys.size() < 2) {
            const auto got = node.Next();
            if (!got || got->type != Type::Key) return;
            keys.push_back(watch::DecodeKey(got->payload).value_or(-1));
        }
        node.Send(watch::Frame(Type::Shell));
        const auto done = node.Next();
        shellDone = done && done->type == Type::ShellDone && done->payload.empty();
        node.Send(ScreenOf("second", 5, 6) + watch::EncodeBye("node 3 ended"));
        shellDoneAfterShell = shellDone;
    });
    brimwatch::AttachSession session(pair.fds[0], 3);
    ASSERT_EQ(session.Greet().kind, brimwatch::Outcome::Attached);
    FakeView view({0x4800, 'x'});
    const brimwatch::Outcome outcome = session.Run(view);
    door.join();
    EXPECT_EQ(outcome.kind, brimwatch::Outcome::Ended);
    EXPECT_EQ(outcome.text, "node 3 ended");
    EXPECT_EQ(keys, (std::vector<int>{0x4800, 'x'}));
    EXPECT_TRUE(shellDoneAfterShell);
    EXPECT_EQ(view.shells, 1);
    EXPECT_EQ(view.shownAtShell.substr(0, 5), "first") << "the screen before the shell is on the terminal";
    ASSERT_FALSE(view.shown.empty());
    EXPECT_EQ(view.shown.front().substr(0, 5), "first");
    EXPECT_EQ(view.cursors.front(), std::make_pair(2, 3));
    EXPECT_EQ(session.Model().RowText(1).substr(0, 6), "second");
    EXPECT_EQ(view.shown.back().substr(0, 6), "second") << "the last screen, come with the goodbye, is drawn";
    EXPECT_EQ(session.Model().CursorRow(), 5);
    EXPECT_EQ(session.Model().CursorColumn(), 6);
}

TEST(BrimwatchAttach, CtrlRightBracketDetachesAndIsNeverSent) {
    Pair pair;
    const std::string bytes = Welcome + ScreenOf("first");
    ASSERT_EQ(::write(pair.fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    {
        brimwatch::AttachSession session(pair.fds[0], 3);
        ASSERT_EQ(session.Greet().kind, brimwatch::Outcome::Attached);
        FakeView view({'a', brimwatch::DetachKey, 'b'});
        const brimwatch::Outcome outcome = session.Run(view);
        EXPECT_EQ(outcome.kind, brimwatch::Outcome::Detached);
        EXPECT_EQ(outcome.text, "detached from node 3");
    }
    // The session closed its end: the door reads what it had, then the end.
    Peer door(pair.fds[1]);
    const auto first = door.Next(1000);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, Type::Key);
    EXPECT_EQ(watch::DecodeKey(first->payload), 'a');
    EXPECT_FALSE(door.Next(1000)) << "nothing after the key before Ctrl-]";
}

}  // namespace
