// The door's side of a node's control socket, with real sockets in a
// scratch run directory and the real screen model: who may attach, what a
// watcher is sent, the keys it gives, a watcher that stops reading, and
// every way a connection can go wrong.
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "console/consolemodel.h"
#include "watch/protocol.h"
#include "watch/rundir.h"
#include "watch/server.h"

namespace {

namespace fs = std::filesystem;

struct Scratch {
    Scratch() {
        char name[] = "/tmp/brimwatch-server-XXXXXX";
        dir = ::mkdtemp(name);
    }
    ~Scratch() { fs::remove_all(dir); }
    std::string dir;
};

// One end of a connection, as brimwatch would hold it.
class Client {
public:
    explicit Client(const std::string& path) : fd_(watch::ConnectTo(path)) {}
    ~Client() { Close(); }
    bool Connected() const { return fd_ >= 0; }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    void Send(const std::string& bytes) {
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    // Everything readable now, into the frame reader; true when the door
    // closed the connection.
    bool Drain() {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0) return true;
            if (n < 0) return false;
            reader_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
        }
    }
    std::vector<watch::FrameReader::Got> Frames() {
        std::vector<watch::FrameReader::Got> all;
        while (auto f = reader_.Next()) all.push_back(*f);
        return all;
    }
    int Fd() const { return fd_; }

private:
    int fd_;
    watch::FrameReader reader_;
};

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        runDir = scratch.dir + "/run";
        server = std::make_unique<WatchServer>(model, runDir, [this](const std::string& l) { log.push_back(l); });
        server->SetInfoSource([] {
            watch::NodeInfo info;
            info.name = "Jane Doe";
            info.line = watch::LineKind::Socket;
            info.question = 3;
            info.questions = 20;
            info.score = 2500;
            info.minutesLeft = 41;
            return info;
        });
    }
    // What the door's wait does between two passes, for a while.
    void Serve(int ms = 50) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{server->WaitHandle(), POLLIN, 0};
            if (::poll(&p, 1, 5) > 0) server->Service();
        }
    }
    std::string Path() const { return runDir + "/node3.sock"; }
    std::string Logged() const {
        std::string all;
        for (const auto& l : log) all += l + "\n";
        return all;
    }
    std::unique_ptr<Client> Attach() {
        auto c = std::make_unique<Client>(Path());
        c->Send(watch::EncodeHello({watch::Version, watch::Mode::Attach}));
        Serve();
        c->Drain();
        return c;
    }

    Scratch scratch;
    std::string runDir;
    ConsoleModel model;
    std::vector<std::string> log;
    std::unique_ptr<WatchServer> server;
};

TEST_F(ServerTest, MakesAClosedRunDirectoryAndTheNodesSocketAndRemovesIt) {
    server->Start(3);
    ASSERT_TRUE(server->Listening()) << Logged();
    struct stat st;
    ASSERT_EQ(::lstat(runDir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::lstat(Path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u) << "the socket itself is closed to others";
    server->Stop();
    EXPECT_FALSE(fs::exists(Path()));
    EXPECT_TRUE(log.empty()) << Logged();
}

// A run directory others could reach, or that leads elsewhere, or a path
// too long for a socket address: logged, and the node runs unwatched.
TEST_F(ServerTest, RefusesRunDirectoriesItCannotTrust) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> make;  // returns the run directory
        const char* reason;
    } cases[] = {
        {"open to others", [](const std::string& d) { fs::create_directory(d + "/open"); ::chmod((d + "/open").c_str(), 0755); return d + "/open"; }, "open to other users"},
        {"a symbolic link", [](const std::string& d) { fs::create_directory(d + "/real"); ::chmod((d + "/real").c_str(), 0700); fs::create_directory_symlink(d + "/real", d + "/link"); return d + "/link"; }, "symbolic link"},
        {"a file", [](const std::string& d) { std::FILE* f = std::fopen((d + "/file").c_str(), "w"); std::fclose(f); return d + "/file"; }, "not a directory"},
        {"too long", [](const std::string& d) { std::string p = d + "/" + std::string(100, 'x'); fs::create_directory(p); ::chmod(p.c_str(), 0700); return p; }, "longer than a Unix socket address"},
    };
    for (const Case& k : cases) {
        std::vector<std::string> lines;
        WatchServer s(model, k.make(scratch.dir), [&](const std::string& l) { lines.push_back(l); });
        s.Start(3);
        EXPECT_FALSE(s.Listening()) << k.name;
        ASSERT_EQ(lines.size(), 1u) << k.name;
        EXPECT_NE(lines[0].find(k.reason), std::string::npos) << k.name << ": " << lines[0];
        EXPECT_NE(lines[0].find("node 3 runs unwatched"), std::string::npos) << lines[0];
    }
}

TEST_F(ServerTest, AStaleSocketIsReplacedAndALiveOneKeepsTheSecondDoorUnwatched) {
    // A door killed with its socket left behind: nobody answers it.
    {
        WatchServer killed(model, runDir, [](const std::string&) {});
        killed.Start(3);
        ASSERT_TRUE(killed.Listening());
        ::link(Path().c_str(), (Path() + ".kept").c_str());
    }
    fs::rename(Path() + ".kept", Path());
    ASSERT_TRUE(fs::exists(Path()));
    server->Start(3);
    EXPECT_TRUE(server->Listening()) << Logged();
    EXPECT_TRUE(log.empty()) << Logged();

    std::vector<std::string> second;
    WatchServer other(model, runDir, [&](const std::string& l) { second.push_back(l); });
    other.Start(3);
    EXPECT_FALSE(other.Listening());
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second[0].find("another door answers"), std::string::npos) << second[0];
    other.Stop();
    EXPECT_TRUE(fs::exists(Path())) << "the second door never removes the first one's socket";
}

TEST_F(ServerTest, InfoAnswersOnceAndCloses) {
    server->Start(3);
    Client c(Path());
    ASSERT_TRUE(c.Connected());
    c.Send(watch::EncodeHello({watch::Version, watch::Mode::Info}));
    Serve();
    EXPECT_TRUE(c.Drain()) << "closed after the answer";
    auto frames = c.Frames();
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].type, watch::Type::Info);
    auto info = watch::DecodeInfo(frames[0].payload);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->node, 3);
    EXPECT_EQ(info->name, "Jane Doe");
    EXPECT_EQ(info->question, 3);
    EXPECT_EQ(info->questions, 20);
    EXPECT_EQ(info->score, 2500);
    EXPECT_EQ(info->minutesLeft, 41);
    EXPECT_EQ(server->Watchers(), 0u);
}

TEST_F(ServerTest, AttachedWatcherSeesTheModelAndOnlyItsChanges) {
    model.Write("\x1b[1;33mHello\x1b[5;10HX");
    server->Start(3);
    auto c = Attach();
    auto frames = c->Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].type, watch::Type::Welcome);
    auto welcome = watch::DecodeWelcome(frames[0].payload);
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->node, 3);
    ASSERT_EQ(frames[1].type, watch::Type::Screen);
    auto screen = watch::DecodeScreen(frames[1].payload);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->cells.substr(0, 10), std::string("H\x0E" "e\x0E" "l\x0E" "l\x0E" "o\x0E", 10));
    EXPECT_EQ(screen->cells[(4 * 80 + 9) * 2], 'X');
    EXPECT_EQ(screen->cursorRow, 5);
    EXPECT_EQ(screen->cursorColumn, 11);

    server->Draw(model);  // nothing changed
    c->Drain();
    EXPECT_TRUE(c->Frames().empty());
    model.Write("\x1b[2;1HWorld");
    server->Draw(model);
    c->Drain();
    frames = c->Frames();
    ASSERT_EQ(frames.size(), 1u);
    screen = watch::DecodeScreen(frames[0].payload);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->cells[160], 'W');
}

TEST_F(ServerTest, KeysComeWithTheirWatcherAndAHeldChatOrShellIsTheHoldersAlone) {
    server->Start(3);
    auto a = Attach();
    auto b = Attach();
    a->Send(watch::EncodeKey(0x4800));
    Serve();
    b->Send(watch::EncodeKey(0x4400));
    Serve();
    EXPECT_EQ(server->ReadKey(), 0x4800);
    const int first = server->LastKeyWatcher();
    EXPECT_EQ(server->ReadKey(), 0x4400);
    const int second = server->LastKeyWatcher();
    EXPECT_NE(first, second);
    EXPECT_EQ(server->ReadKey(), 0);

    // b chats: a's F5 and F10 are ignored, its other keys are not.
    server->Hold(second);
    a->Send(watch::EncodeKey(0x3F00) + watch::EncodeKey(0x4400) + watch::EncodeKey('h'));
    Serve();
    EXPECT_EQ(server->ReadKey(), 'h');
    EXPECT_EQ(server->ReadKey(), 0);
    // b goes away mid-chat: the chat ends as its Esc would end it.
    b->Close();
    Serve();
    EXPECT_EQ(server->ReadKey(), 27);
    EXPECT_EQ(server->ReadKey(), 0);
    EXPECT_EQ(server->Watchers(), 1u);
}

// A malformed or oversized frame closes that watcher with a logged line and
// leaves the others as they were.
TEST_F(ServerTest, BadFramesCloseOnlyTheirWatcher) {
    server->Start(3);
    auto good = Attach();
    struct Case {
        const char* name;
        std::string bytes;
        const char* logged;
    } cases[] = {
        {"a key before the greeting", watch::EncodeKey('a'), "first frame is not a greeting"},
        {"an oversized frame", std::string("\x02\x00\xff\xff", 4) + std::string(64, 'x'), "longer than 8192"},
        {"a short key", watch::EncodeHello({watch::Version, watch::Mode::Attach}) + watch::Frame(watch::Type::Key, "x"), "malformed key"},
        {"an unknown type", watch::EncodeHello({watch::Version, watch::Mode::Attach}) + watch::Frame(static_cast<watch::Type>(0x77)), "unknown frame type"},
        {"a door's frame", watch::EncodeHello({watch::Version, watch::Mode::Attach}) + watch::Frame(watch::Type::Screen), "unknown frame type"},
    };
    for (const Case& k : cases) {
        log.clear();
        Client bad(Path());
        bad.Send(k.bytes);
        Serve();
        EXPECT_TRUE(bad.Drain()) << k.name << ": closed";
        ASSERT_EQ(log.size(), 1u) << k.name << "\n" << Logged();
        EXPECT_NE(log[0].find(k.logged), std::string::npos) << k.name << ": " << log[0];
    }
    EXPECT_EQ(server->Watchers(), 1u);
    good->Send(watch::EncodeKey('k'));
    Serve();
    EXPECT_EQ(server->ReadKey(), 'k');
}

TEST_F(ServerTest, AnotherProtocolVersionIsToldSoAndClosed) {
    server->Start(3);
    Client c(Path());
    c.Send(watch::EncodeHello({watch::Version + 1, watch::Mode::Attach}));
    Serve();
    EXPECT_TRUE(c.Drain());
    auto frames = c.Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type, watch::Type::Bye);
    EXPECT_NE(frames[0].payload.find("protocol version 2"), std::string::npos) << frames[0].payload;
}

// A watcher that stops reading costs the door nothing: the screens it
// cannot take are dropped, and when it reads again it gets the newest.
TEST_F(ServerTest, AWatcherThatStopsReadingIsLeftBehindAndRepaintedWhole) {
    server->Start(3);
    auto c = Attach();
    int small = 4096;
    ::setsockopt(c->Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 2000; ++i) {
        model.Write("\x1b[1;1H" + std::to_string(i) + "  ");
        server->Draw(model);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(5)) << "no draw waited for the watcher";
    // It reads again.
    std::string last;
    for (int round = 0; round < 200; ++round) {
        const bool closed = c->Drain();
        ASSERT_FALSE(closed);
        for (const auto& f : c->Frames())
            if (f.type == watch::Type::Screen) last = f.payload;
        Serve(5);
        if (!last.empty() && last.substr(3, 8) == std::string("1\x07" "9\x07" "9\x07" "9\x07", 8)) break;
    }
    auto screen = watch::DecodeScreen(last);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->cells.substr(0, 8), std::string("1\x07" "9\x07" "9\x07" "9\x07", 8));
}

TEST_F(ServerTest, ShellRunsInTheWatcherUntilItSaysSoOrGoesAway) {
    server->Start(3);
    for (bool dies : {false, true}) {
        auto c = Attach();
        c->Frames();
        // Its number, from a key it types.
        c->Send(watch::EncodeKey('x'));
        Serve();
        ASSERT_EQ(server->ReadKey(), 'x');
        const int id = server->LastKeyWatcher();
        // The watcher, in a child: waits for the Shell frame, then answers or dies.
        const pid_t child = ::fork();
        if (child == 0) {
            watch::FrameReader reader;
            char buffer[65536];
            for (;;) {
                const ssize_t n = ::recv(c->Fd(), buffer, sizeof buffer, 0);
                if (n <= 0) ::_exit(2);
                reader.Feed(std::string_view(buffer, static_cast<size_t>(n)));
                while (auto f = reader.Next()) {
                    if (f->type != watch::Type::Shell) continue;
                    if (dies) ::_exit(0);
                    const std::string done = watch::Frame(watch::Type::ShellDone);
                    ::send(c->Fd(), done.data(), done.size(), MSG_NOSIGNAL);
                    ::pause();
                }
            }
        }
        // Only the child holds the watcher's end now.
        c->Close();
        EXPECT_FALSE(server->RunShell(id + 100)) << "nobody of that number is attached";
        EXPECT_TRUE(server->RunShell(id)) << (dies ? "dies" : "answers");
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        Serve();
    }
}

TEST_F(ServerTest, StopTellsWatchersTheNodeEnded) {
    server->Start(3);
    auto c = Attach();
    c->Frames();
    server->Stop();
    EXPECT_TRUE(c->Drain());
    auto frames = c->Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type, watch::Type::Bye);
    EXPECT_EQ(frames[0].payload, "node 3 ended");
}

// A watcher behind with its screens when the door ends still gets the last
// screen whole and then the goodbye, never a goodbye inside a frame.
TEST_F(ServerTest, AWatcherBehindGetsTheLastScreenThenTheGoodbye) {
    server->Start(3);
    auto c = Attach();
    c->Frames();
    int small = 4096;
    ::setsockopt(c->Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    for (int i = 0; i < 50; ++i) {
        model.Write("\x1b[1;1Hscreen " + std::to_string(i) + " ");
        server->Draw(model);
    }
    model.Write("\x1b[1;1HCarrier lost ...");
    // The watcher reads again only while the door ends.
    std::string got;
    std::thread reader([&] {
        char buffer[65536];
        for (ssize_t n; (n = ::recv(c->Fd(), buffer, sizeof buffer, 0)) > 0;) got.append(buffer, n);
    });
    server->Stop();
    reader.join();
    watch::FrameReader frames;
    frames.Feed(got);
    std::vector<watch::FrameReader::Got> all;
    while (auto f = frames.Next()) all.push_back(*f);
    EXPECT_EQ(frames.Held(), 0u) << "nothing cut off";
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all.back().type, watch::Type::Bye);
    const auto& last = all[all.size() - 2];
    ASSERT_EQ(last.type, watch::Type::Screen);
    auto screen = watch::DecodeScreen(last.payload);
    ASSERT_TRUE(screen);
    std::string row;
    for (int i = 0; i < 16; ++i) row += screen->cells[static_cast<size_t>(i) * 2];
    EXPECT_EQ(row, "Carrier lost ...");
}

// A watcher that arrived while the door never came to its wait (a long
// screen held by the caller's XOFF, then the hang-up) is greeted as the door
// ends and sees the last screen, instead of a reset connection; one that has
// not said hello yet by then is waited for a moment.
TEST_F(ServerTest, AWatcherThatCameWhileTheDoorWasBusyGetsTheLastScreen) {
    server->Start(3);
    model.Write("\x1b[1;1HCarrier lost ...");
    Client early(Path());
    early.Send(watch::EncodeHello({watch::Version, watch::Mode::Attach}));
    Client late(Path());
    std::thread greeter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        late.Send(watch::EncodeHello({watch::Version, watch::Mode::Attach}));
    });
    server->Stop();  // no Service() before: the door was busy all along
    greeter.join();
    for (Client* c : {&early, &late}) {
        std::string got;
        char buffer[65536];
        for (ssize_t n; (n = ::recv(c->Fd(), buffer, sizeof buffer, 0)) > 0;) got.append(buffer, n);
        watch::FrameReader frames;
        frames.Feed(got);
        std::vector<watch::FrameReader::Got> all;
        while (auto f = frames.Next()) all.push_back(*f);
        ASSERT_EQ(all.size(), 3u) << (c == &early ? "early" : "late");
        EXPECT_EQ(all[0].type, watch::Type::Welcome);
        ASSERT_EQ(all[1].type, watch::Type::Screen);
        auto screen = watch::DecodeScreen(all[1].payload);
        ASSERT_TRUE(screen);
        std::string row;
        for (int i = 0; i < 16; ++i) row += screen->cells[static_cast<size_t>(i) * 2];
        EXPECT_EQ(row, "Carrier lost ...");
        EXPECT_EQ(all[2].type, watch::Type::Bye);
    }
}

// Only the door's own user and root are served; run as root, a process of
// another user that could reach the socket is refused and logged.
TEST_F(ServerTest, OtherUsersAreRefusedByTheirCredentials) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    server->Start(3);
    // Opened up for this test only, so the kernel lets the connect through
    // and the door's own check is what refuses it.
    ::chmod(scratch.dir.c_str(), 0711);
    ::chmod(runDir.c_str(), 0711);
    ::chmod(Path().c_str(), 0777);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(3);
        Client c(Path());
        if (!c.Connected()) ::_exit(4);
        c.Send(watch::EncodeHello({watch::Version, watch::Mode::Info}));
        char buffer[512];
        std::string got;
        for (ssize_t n; (n = ::recv(c.Fd(), buffer, sizeof buffer, 0)) > 0;) got.append(buffer, n);
        ::write(ends[1], got.data(), got.size());
        ::_exit(0);
    }
    ::close(ends[1]);
    for (int i = 0; i < 40 && log.empty(); ++i) Serve(25);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    char buffer[512];
    const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
    ::close(ends[0]);
    ASSERT_GT(n, 0);
    watch::FrameReader reader;
    reader.Feed(std::string_view(buffer, static_cast<size_t>(n)));
    auto frame = reader.Next();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->type, watch::Type::Bye) << "no Info for another user";
    ASSERT_EQ(log.size(), 1u) << Logged();
    EXPECT_NE(log[0].find("uid " + std::to_string(nobody->pw_uid)), std::string::npos) << log[0];
    EXPECT_EQ(server->Watchers(), 0u);
}

}  // namespace
