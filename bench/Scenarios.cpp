#include "Scenarios.h"

#include <sys/epoll.h>
#include <sys/resource.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "DoorProcess.h"
#include "support/E2eFiles.h"

namespace bench {

namespace {

constexpr int ReadyTimeoutMs = 15000;
// The first part of an idle minute, before the line reset that CheckTime
// gives an idle caller after 50 seconds.
constexpr int QuietSeconds = 40;
constexpr const char* PromptText = "Press (ENTER) to Continue";

[[noreturn]] void Fail(DoorProcess& door, const std::string& what) {
    throw std::runtime_error(what + "\n" + door.Dump());
}

DoorSetup Setup(const BenchConfig& config, bool spin, bool sysopTerminal, int node = 1,
                bool watcher = false) {
    DoorSetup s;
    s.stdio = config.stdio;
    s.brimval = config.brimval;
    s.doorDir = config.doorDir;
    s.spin = spin;
    s.sysopTerminal = sysopTerminal;
    s.node = node;
    s.watcher = watcher;
    if (config.cp437) s.utf8Caller = false;
    s.literalWire = config.literal;
    return s;
}

// The watcher attached and was greeted, and every frame had its layout.
void CheckWatched(DoorProcess& door) {
    const WatchCount& w = door.Watched();
    if (!w.attachedNs) Fail(door, "no control socket at " + door.Dir() + "/run for the watcher");
    if (w.welcomes != 1 || w.screens < 1 || w.malformed)
        Fail(door, "the watcher got " + std::to_string(w.welcomes) + " welcomes and " +
                       std::to_string(w.screens) + " screens" +
                       (w.malformed ? ", and a frame of the wrong size" : ""));
}

void SleepMs(int ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&ts, &ts) != 0) {
    }
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The press-ENTER prompt is drawn: its text came since `mark` and row 23
// shows it whole.
bool PromptDrawn(DoorProcess& door, size_t mark) {
    std::string_view fresh = std::string_view(door.Bytes()).substr(mark);
    return Contains(fresh, "to Continue") && Contains(door.Row(23), PromptText);
}

// Pumps until the opening screen's prompt is drawn; its arrival time.
int64_t AwaitOpeningPrompt(DoorProcess& door) {
    const int64_t deadline = NowNs() + ReadyTimeoutMs * 1000000LL;
    while (!PromptDrawn(door, 0)) {
        if (NowNs() > deadline || !door.Running()) Fail(door, "no opening screen");
        door.Pump(20);
    }
    return door.LastReadNs();
}

double Ms(int64_t ns) { return static_cast<double>(ns) / 1e6; }
double Us(int64_t ns) { return static_cast<double>(ns) / 1e3; }

}  // namespace

IdleRun MeasureIdle(const BenchConfig& config, bool spin, const std::vector<IdleNode>& nodes) {
    std::vector<std::unique_ptr<DoorProcess>> doors;
    int node = 0;
    for (const IdleNode& n : nodes)
        doors.push_back(
            std::make_unique<DoorProcess>(Setup(config, spin, n.sysopTerminal, ++node, n.watcher)));

    // All nodes to the prompt; each needs its cursor-position answer fed.
    const int64_t deadline = NowNs() + ReadyTimeoutMs * 1000000LL;
    for (;;) {
        bool all = true;
        for (auto& d : doors) {
            if (PromptDrawn(*d, 0)) continue;
            all = false;
            if (!d->Running()) Fail(*d, "door ended before its prompt");
            d->Pump(1);
        }
        if (all) break;
        if (NowNs() > deadline) Fail(*doors.front(), "not every node reached its prompt");
    }
    // Let the last output and the status line settle.
    SleepMs(300);
    for (auto& d : doors) d->Pump(0);
    for (size_t i = 0; i < doors.size(); ++i)
        if (nodes[i].watcher) CheckWatched(*doors[i]);

    // An idle door wakes just after each second of the clock; a window from
    // half past one second to half past another holds exactly one wake-up
    // per second of it, not one more at an edge.
    timespec wall;
    ::clock_gettime(CLOCK_REALTIME, &wall);
    SleepMs(static_cast<int>((1500 - wall.tv_nsec / 1000000) % 1000));
    auto sampleAll = [&] {
        std::vector<ProcSample> samples;
        for (auto& d : doors) samples.push_back(d->Sample());
        return samples;
    };
    // Waits, draining the terminals, until `at` exactly.
    auto waitUntil = [&](int64_t at) {
        while (NowNs() < at - 250000000LL) {
            for (auto& d : doors) d->Pump(0);
            SleepMs(200);
        }
        for (int64_t left = at - NowNs(); left > 0; left = at - NowNs())
            SleepMs(static_cast<int>(left / 1000000) + 1);
    };
    std::vector<int64_t> watcherBytes;
    for (auto& d : doors) {
        d->Pump(0);
        watcherBytes.push_back(d->Watched().bytes);
    }
    const std::vector<ProcSample> before = sampleAll();
    const int64_t start = before.front().atNs;
    const bool quietPart = config.idleSeconds > QuietSeconds;
    std::vector<ProcSample> quiet;
    if (quietPart) {
        waitUntil(start + QuietSeconds * 1000000000LL);
        quiet = sampleAll();
    }
    waitUntil(start + config.idleSeconds * 1000000000LL);
    const std::vector<ProcSample> after = sampleAll();
    for (size_t i = 0; i < doors.size(); ++i) {
        doors[i]->Pump(0);
        watcherBytes[i] = doors[i]->Watched().bytes - watcherBytes[i];
    }

    auto perSecond = [](const ProcSample& from, const ProcSample& to) {
        return static_cast<double>(to.wakeups - from.wakeups) /
               (static_cast<double>(to.atNs - from.atNs) / 1e9);
    };
    IdleRun run;
    for (size_t i = 0; i < doors.size(); ++i) {
        if (!doors[i]->Running()) Fail(*doors[i], "door ended while idle");
        const double seconds = static_cast<double>(after[i].atNs - before[i].atNs) / 1e9;
        run.cpuSecondsPerMinute.push_back(static_cast<double>(after[i].cpuNs - before[i].cpuNs) /
                                          1e9 / seconds * 60.0);
        run.wakeupsPerSecond.push_back(perSecond(before[i], after[i]));
        run.quietWakeupsPerSecond.push_back(quietPart ? perSecond(before[i], quiet[i])
                                                      : run.wakeupsPerSecond.back());
        run.quietCpuSecondsPerMinute.push_back(
            quietPart ? static_cast<double>(quiet[i].cpuNs - before[i].cpuNs) / 1e9 /
                            (static_cast<double>(quiet[i].atNs - before[i].atNs) / 1e9) * 60.0
                      : run.cpuSecondsPerMinute.back());
        run.watcherBytes.push_back(static_cast<double>(watcherBytes[i]));
        run.peakKb = std::max(run.peakKb, static_cast<double>(after[i].hwmKb));
    }
    for (auto& d : doors) d->Stop();
    return run;
}

EchoRun MeasureEcho(const BenchConfig& config, bool spin) {
    DoorProcess door(Setup(config, spin, true));
    AwaitOpeningPrompt(door);
    // F10 on the sysop's xterm opens the chat.
    size_t mark = door.Bytes().size();
    door.SysopType("\x1b[21~");
    int64_t deadline = NowNs() + ReadyTimeoutMs * 1000000LL;
    while (!Contains(std::string_view(door.Bytes()).substr(mark), "CHAT active")) {
        if (NowNs() > deadline || !door.Running()) Fail(door, "the chat did not open");
        door.Pump(20);
    }
    SleepMs(100);
    while (door.Pump(10)) {
    }

    // Words, so nothing wraps, and a line end before column 80.
    const std::string text = "the quick brown fox jumps over the lazy dog 0123456789\r";
    EchoRun run;
    for (int i = 0; i < config.keys; ++i) {
        const char key = text[static_cast<size_t>(i) % text.size()];
        mark = door.Bytes().size();
        const int64_t sent = NowNs();
        door.Type(std::string_view(&key, 1));
        deadline = sent + 5000 * 1000000LL;
        // What an Enter brings (the next line's start) is not an echo of a
        // key; it is waited for without counting it.
        for (;;) {
            door.Pump(100);
            std::string_view fresh = std::string_view(door.Bytes()).substr(mark);
            if (key == '\r' ? !fresh.empty() : Contains(fresh, std::string_view(&key, 1))) break;
            if (NowNs() > deadline || !door.Running()) Fail(door, "no echo");
        }
        if (key != '\r') run.latencyUs.push_back(Us(door.LastReadNs() - sent));
        // Anything else the key brought (colour changes) is read before the
        // next key, so one echo is not timed with the last one's tail.
        while (door.Pump(0)) {
        }
    }
    run.peakKb = static_cast<double>(door.Sample().hwmKb);
    door.Stop();
    return run;
}

namespace {
DoorSetup Setup(const BenchConfig& config, bool spin, const GameOptions& o) {
    DoorSetup s = Setup(config, spin, false, o.node, o.watcher);
    s.sharedDir = o.sharedDir;
    s.userName = o.userName;
    if (!o.program.empty()) s.brimval = o.program;
    s.utf8Caller = o.utf8Caller && !config.cp437;
    s.wrapper = o.wrapper;
    s.env = o.env;
    return s;
}
}  // namespace

StartRun MeasureStartup(const BenchConfig& config, bool spin, const GameOptions& options) {
    StartRun run;
    for (int i = 0; i < config.starts; ++i) {
        DoorProcess door(Setup(config, spin, options));
        const int64_t shown = AwaitOpeningPrompt(door);
        if (!door.CprAnsweredNs()) Fail(door, "no cursor-position request seen");
        run.firstByteMs.push_back(Ms(door.FirstByteNs() - door.StartNs()));
        run.openingMs.push_back(Ms(shown - door.StartNs()));
        run.openingAfterAnswerMs.push_back(Ms(shown - door.CprAnsweredNs()));
        door.Stop();
    }
    return run;
}

GameRun MeasureGame(const BenchConfig& config, bool spin, const GameOptions& options) {
    const bool watcher = options.watcher;
    DoorProcess door(Setup(config, spin, options));
    GameRun run;
    size_t mark = 0;
    int64_t sentNs = 0;
    bool awaitingVerdict = false, awaitingEcho = false;
    ProcSample last{};
    auto respond = [&](std::string_view key) {
        const int64_t drawn = door.LastReadNs();
        if (sentNs) {
            run.longestStepMs = std::max(run.longestStepMs, Ms(drawn - sentNs));
            ++run.steps;
            if (std::getenv("BRIMBENCH_STEPS"))
                std::fprintf(stderr, "step %d: %.3f ms, then '%s'\n", run.steps, Ms(drawn - sentNs),
                             key == "\r" ? "Enter" : std::string(key).c_str());
        }
        door.Type(key);
        sentNs = NowNs();
        run.callerWaitMs += Ms(sentNs - drawn);
        // The largest seen: a program that ends at once after the last key
        // (the floor) may be gone before that sample.
        const ProcSample now = door.Sample();
        if (now.hwmKb > last.hwmKb) last = now;
        mark = door.Bytes().size();
    };

    const int64_t deadline = NowNs() + 120000 * 1000000LL;
    while (door.Running()) {
        if (NowNs() > deadline) Fail(door, "the game did not end");
        if (!door.Pump(50)) continue;
        std::string_view fresh = std::string_view(door.Bytes()).substr(mark);
        if (awaitingVerdict && (Contains(fresh, "Right!") || Contains(fresh, "Wrong!"))) {
            run.verdictUs.push_back(Us(door.LastReadNs() - sentNs));
            awaitingVerdict = false;
        }
        if (awaitingEcho && Contains(fresh, "y")) {
            run.topTenEchoUs = Us(door.LastReadNs() - sentNs);
            awaitingEcho = false;
        }
        if (Contains(fresh, "[Y/n]")) {
            respond("y");
            awaitingEcho = true;
        } else if (Contains(fresh, "Enter Choice") && door.Screen().CursorRow() == 13 &&
                   door.Screen().CursorColumn() == 21) {
            int file = 0, record = 0;
            if (std::sscanf(door.Row(7).c_str(), " Question %d-%d", &file, &record) != 2)
                Fail(door, "no question on row 7");
            const char right = static_cast<char>(e2e::RightLetter(file, record) + ('a' - 'A'));
            respond(std::string_view(&right, 1));
            awaitingVerdict = true;
        } else if (PromptDrawn(door, mark)) {
            respond("\r");
        }
    }
    door.WaitForExit(5000);
    if (std::getenv("BRIMBENCH_STEPS")) {
        std::fprintf(stderr, "last key to exit: %.3f ms; last byte to exit: %.3f ms\n",
                     Ms(door.EndNs() - sentNs), Ms(door.EndNs() - door.LastReadNs()));
        if (watcher && door.Watched().attachedNs)
            std::fprintf(stderr, "watcher attached %.3f ms after the start (first byte at %.3f ms)\n",
                         Ms(door.Watched().attachedNs - door.StartNs()),
                         Ms(door.FirstByteNs() - door.StartNs()));
    }
    if (door.ExitCode() != 0) Fail(door, "the door ended with code " + std::to_string(door.ExitCode()));
    if (!Contains(door.Bytes(), "reloads.")) Fail(door, "no farewell");
    if (run.verdictUs.size() != 21) Fail(door, "expected 20 questions and the bonus, saw " +
                                                   std::to_string(run.verdictUs.size()));
    run.wallMs = Ms(door.EndNs() - door.StartNs());
    const rusage& u = door.Usage();
    run.cpuMs = (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
                (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    run.peakKb = static_cast<double>(last.hwmKb);
    run.wire = door.Bytes();
    run.turns = door.Turns();
    if (watcher) {
        door.FinishWatching(2000);
        CheckWatched(door);
        run.watcherBytes = static_cast<double>(door.Watched().bytes);
        run.watcherScreens = door.Watched().screens;
    }
    return run;
}

int64_t CountCalls(const BenchConfig& config, GameOptions options, bool playedBoard) {
    e2e::ScratchDir scratch;
    const std::string out = scratch.Path() + "/calls";
    e2e::ScratchDir board;
    if (playedBoard) {
        MakeSharedFiles(board.Path(), config.doorDir);
        GameOptions earlier = options;
        earlier.wrapper.clear();
        earlier.sharedDir = board.Path();
        earlier.userName = "Earlier Caller";
        earlier.node = 2;
        MeasureGame(config, false, earlier);
        options.sharedDir = board.Path();
    }
    options.wrapper = {"strace", "-f", "-c", "-o", out};
    // BRIMBENCH_CALLS=FILE keeps each counted game's full trace as well (with
    // the count at its end), numbered in order: FILE.1, FILE.2, ...
    std::string file = out;
    if (const char* keep = std::getenv("BRIMBENCH_CALLS")) {
        static int traces = 0;
        file = keep + std::string(".") + std::to_string(++traces);
        options.wrapper = {"strace", "-f", "-C", "-tt", "-o", file};
    }
    MeasureGame(config, false, options);
    // The summary's last line: "100.00 seconds usecs/call calls errors total".
    const std::string text = e2e::ReadFile(file);
    const size_t total = text.rfind("total");
    if (total == std::string::npos) throw std::runtime_error("no strace summary in " + file);
    const size_t line = text.rfind('\n', total);
    std::vector<std::string> fields;
    std::string f;
    for (size_t k = line == std::string::npos ? 0 : line + 1; k < total; ++k) {
        if (text[k] == ' ') {
            if (!f.empty()) fields.push_back(f);
            f.clear();
        } else {
            f += text[k];
        }
    }
    if (!f.empty()) fields.push_back(f);
    // percent, seconds, usecs/call, calls[, errors]
    if (fields.size() < 4) throw std::runtime_error("cannot read strace's total: " + text);
    return std::strtoll(fields[3].c_str(), nullptr, 10);
}

namespace {

// One caller of the games played together.
struct TogetherNode {
    std::unique_ptr<DoorProcess> door;
    size_t mark = 0;
    int answered = 0;
    int wrongFirst = 0;
    bool held = false;
    bool done = false;   // nothing more to do in this phase
    bool ended = false;  // the door's end was seen (and the door reaped)
    int64_t releasedNs = 0;
    long score = -1;
    std::string name;
};

// A whole escape sequence (ESC [ ... final byte) begins at `at`.
bool CodeAt(std::string_view text, size_t at) {
    if (at + 2 > text.size() || text[at] != '\x1b' || text[at + 1] != '[') return false;
    for (size_t k = at + 2; k < text.size(); ++k) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        if (c >= 0x40 && c <= 0x7e) return true;
    }
    return false;
}

// The printed text of some bytes: escape sequences taken out.
std::string PrintedText(std::string_view text) {
    std::string printed;
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\x1b' && k + 1 < text.size() && text[k + 1] == '[') {
            k += 2;
            while (k < text.size() &&
                   !(static_cast<unsigned char>(text[k]) >= 0x40 && static_cast<unsigned char>(text[k]) <= 0x7e))
                ++k;
            continue;
        }
        printed += text[k];
    }
    return printed;
}

void Respond(TogetherNode& n, std::string_view key) {
    n.door->Type(key);
    n.mark = n.door->Bytes().size();
}

// Reads a door's new bytes and answers what they ask for, from the bytes
// alone: the top-ten question by its "[Y/n]", a question once its prompt
// is drawn and the cursor put back into the brackets, a press-ENTER by its
// text. Node n's answers are wrong for its first wrongFirst questions.
void StepTogether(TogetherNode& n, bool startedTogether) {
    DoorProcess& d = *n.door;
    if (!d.Pump(0)) return;
    const std::string_view fresh = std::string_view(d.Bytes()).substr(n.mark);
    const size_t choice = fresh.find("Enter Choice");
    if (Contains(fresh, "[Y/n]")) {
        Respond(n, "y");
    } else if (choice != std::string_view::npos &&
               CodeAt(fresh, choice + std::string_view("Enter Choice").size())) {
        const size_t question = fresh.rfind("Question ", choice);
        int file = 0, record = 0;
        if (question == std::string_view::npos ||
            std::sscanf(std::string(fresh.substr(question, 24)).c_str(), "Question %d-%d", &file,
                        &record) != 2)
            Fail(d, "no question before the prompt");
        char letter = e2e::RightLetter(file, record);
        if (n.answered++ < n.wrongFirst) letter = static_cast<char>('A' + (letter - 'A' + 1) % 3);
        const char key = static_cast<char>(letter + ('a' - 'A'));
        Respond(n, std::string_view(&key, 1));
    } else if (Contains(fresh, "to Continue")) {
        const size_t stats = fresh.find("Final Stats");
        if (!n.releasedNs && n.score < 0 && stats != std::string_view::npos) {
            // The game's last prompt before its end; its score is the last
            // number printed before the prompt.
            const size_t prompt = fresh.find("Press (", stats);
            const std::string text = PrintedText(fresh.substr(stats, prompt - stats));
            const size_t last = text.find_last_of("0123456789");
            if (last == std::string::npos) Fail(d, "no score in the final stats");
            const size_t first = text.find_last_not_of("0123456789", last);
            n.score = std::strtol(text.c_str() + (first == std::string::npos ? 0 : first + 1),
                                  nullptr, 10);
            if (!startedTogether) {
                n.held = true;  // held until all are here
                n.mark = d.Bytes().size();
                return;
            }
        }
        Respond(n, "\r");
    }
}

// Plays the nodes on `threads` threads until each node is `finished`; each
// thread sleeps in epoll on its share of the callers' lines and the doors'
// ends. A failure in one thread stops them all and is raised here.
void DriveTogether(std::vector<TogetherNode>& nodes, int threads, int64_t deadline,
                   const std::function<void(TogetherNode&)>& step,
                   const std::function<bool(TogetherNode&)>& finished) {
    std::atomic<bool> stop{false};
    std::mutex failed;
    std::exception_ptr failure;
    auto drive = [&](size_t first) {
        try {
            const int ep = ::epoll_create1(EPOLL_CLOEXEC);
            if (ep < 0) throw std::runtime_error("epoll_create1 failed");
            std::unique_ptr<int, void (*)(int*)> closer(new int(ep), [](int* fd) {
                ::close(*fd);
                delete fd;
            });
            size_t live = 0;
            // Bit 0 of an event's number: the door's end rather than its line.
            auto watch = [&](int fd, uint64_t key) {
                epoll_event e{};
                e.events = EPOLLIN;
                e.data.u64 = key;
                if (fd >= 0 && ::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &e) != 0)
                    throw std::runtime_error("epoll_ctl failed");
            };
            for (size_t k = first; k < nodes.size(); k += static_cast<size_t>(threads)) {
                TogetherNode& n = nodes[k];
                n.done = finished(n);
                if (n.done) continue;
                ++live;
                watch(n.door->CallerFd(), k << 1);
                watch(n.door->ExitFd(), k << 1 | 1);
                // Bytes may have come before the watch began.
                step(n);
                if (finished(n)) {
                    n.done = true;
                    --live;
                }
            }
            epoll_event events[64];
            while (live > 0 && !stop) {
                if (NowNs() > deadline) Fail(*nodes[first].door, "not every game got on");
                const int got = ::epoll_wait(ep, events, 64, 100);
                for (int e = 0; e < got; ++e) {
                    const size_t k = static_cast<size_t>(events[e].data.u64 >> 1);
                    TogetherNode& n = nodes[k];
                    if (n.done) continue;
                    step(n);
                    if ((events[e].data.u64 & 1) && !n.door->Running()) {
                        n.ended = true;
                        // Ended: what it still sent, then no more waits on it.
                        for (size_t before = 0; before != n.door->Bytes().size();) {
                            before = n.door->Bytes().size();
                            step(n);
                        }
                        ::epoll_ctl(ep, EPOLL_CTL_DEL, n.door->CallerFd(), nullptr);
                        ::epoll_ctl(ep, EPOLL_CTL_DEL, n.door->ExitFd(), nullptr);
                    }
                    if (finished(n)) {
                        n.done = true;
                        --live;
                        ::epoll_ctl(ep, EPOLL_CTL_DEL, n.door->CallerFd(), nullptr);
                        ::epoll_ctl(ep, EPOLL_CTL_DEL, n.door->ExitFd(), nullptr);
                    }
                }
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(failed);
            if (!failure) failure = std::current_exception();
            stop = true;
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads && static_cast<size_t>(t) < nodes.size(); ++t)
        pool.emplace_back(drive, static_cast<size_t>(t));
    for (std::thread& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

TogetherRun MeasureTogether(const BenchConfig& config, bool spin, int games,
                            bool startedTogether) {
    e2e::ScratchDir shared;
    MakeSharedFiles(shared.Path(), config.doorDir);
    std::vector<TogetherNode> nodes(static_cast<size_t>(games));
    for (int i = 0; i < games; ++i) {
        TogetherNode& n = nodes[static_cast<size_t>(i)];
        n.name = "Player " + std::to_string(i + 1);
        n.wrongFirst = i % 11;
        DoorSetup setup = Setup(config, spin, false, i + 1);
        setup.sharedDir = shared.Path();
        setup.userName = n.name;
        n.door = std::make_unique<DoorProcess>(setup);
    }
    auto ownCpuMs = [] {
        rusage u{};
        ::getrusage(RUSAGE_SELF, &u);
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
               (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    };
    const double ownBefore = ownCpuMs();
    const int64_t deadline = NowNs() + 600000 * 1000000LL;
    auto step = [&](TogetherNode& n) { StepTogether(n, startedTogether); };
    // To the last prompt (held), or to the end when none is held.
    DriveTogether(nodes, config.callerThreads, deadline, step, [&](TogetherNode& n) {
        if (n.held) return true;
        if (!n.ended) return false;
        if (startedTogether) return true;
        Fail(*n.door, "a door ended before its game's end, code " +
                          std::to_string(n.door->ExitCode()) + ": " +
                          e2e::ReadFile(shared / "ZUDEZU.ERR"));
    });
    for (TogetherNode& n : nodes) {
        n.releasedNs = startedTogether ? n.door->StartNs() : NowNs();
        if (startedTogether) continue;
        n.held = false;
        Respond(n, "\r");
    }
    if (!startedTogether)
        DriveTogether(nodes, config.callerThreads, deadline, step,
                      [](TogetherNode& n) { return n.ended; });

    TogetherRun run;
    run.callersCpuMs = ownCpuMs() - ownBefore;
    int64_t lastEnd = 0;
    std::vector<long> scores;
    for (TogetherNode& n : nodes) {
        DoorProcess& d = *n.door;
        d.WaitForExit(5000);
        if (d.ExitCode() != 0) Fail(d, "the door ended with code " + std::to_string(d.ExitCode()));
        lastEnd = std::max(lastEnd, d.EndNs());
        run.perGameMs.push_back(Ms(d.EndNs() - n.releasedNs));
        const rusage& u = d.Usage();
        run.cpuMs.push_back((u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
                            (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3);
        scores.push_back(n.score);
    }
    int64_t firstStart = nodes.front().releasedNs;
    for (TogetherNode& n : nodes) firstStart = std::min(firstStart, n.releasedNs);
    if (std::getenv("BRIMBENCH_STEPS") && startedTogether)
        std::fprintf(stderr, "%d games: the last start %.1f ms after the first\n", games,
                     Ms(nodes.back().door->StartNs() - nodes.front().door->StartNs()));
    run.wallMs = Ms(lastEnd - firstStart);

    // The top ten holds the ten best scores of the games.
    std::sort(scores.rbegin(), scores.rend());
    std::vector<long> listed;
    // The data file: the bulletin's name, then " score ,Name" lines.
    const std::string data = e2e::ReadFile(shared / "brimval.BUL");
    for (size_t at = data.find('\n'); at != std::string::npos && at + 1 < data.size();
         at = data.find('\n', at + 1))
        listed.push_back(std::strtol(data.c_str() + at + 1, nullptr, 10));
    for (size_t k = 0; k < 10 && k < scores.size(); ++k) {
        if (k < listed.size() && listed[k] == scores[k]) continue;
        ++run.lost;
        if (run.problem.empty())
            run.problem = "top-ten place " + std::to_string(k + 1) + " holds " +
                          (k < listed.size() ? std::to_string(listed[k]) : std::string("nothing")) +
                          ", the games' best were " + std::to_string(scores[k]);
    }
    // Both bulletins show the list the data file ends with.
    const std::string plain = e2e::ReadFile(shared / "brimval.BLT");
    const std::string colour = e2e::ReadFile(shared / "brimvalG.BLT");
    for (size_t k = 0; k < 10 && k < listed.size(); ++k) {
        for (const std::string* bulletin : {&plain, &colour}) {
            // Line k + 4 ends with the entry's score.
            size_t at = 0;
            for (size_t line = 0; line < k + 3 && at != std::string::npos; ++line)
                at = bulletin->find('\n', at) + 1;
            const size_t end = bulletin->find('\r', at);
            const std::string score = std::to_string(listed[k]);
            if (at != 0 && end != std::string::npos && end >= score.size() &&
                bulletin->compare(end - score.size(), score.size(), score) == 0)
                continue;
            ++run.lost;
            if (run.problem.empty())
                run.problem = "a bulletin's place " + std::to_string(k + 1) +
                              " does not show the data file's " + score;
        }
    }
    // Every play is in the play log.
    const std::string log = e2e::ReadFile(shared / "player.dat");
    for (TogetherNode& n : nodes) {
        if (log.find("\"" + n.name + "\"\r\n") != std::string::npos) continue;
        ++run.lost;
        if (run.problem.empty()) run.problem = "no play of " + n.name + " in player.dat";
    }
    return run;
}

}  // namespace bench
