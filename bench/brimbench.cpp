// brimbench: what a door costs the machine it runs on. Drives the real
// brimval over pseudo-terminals as a BBS and its callers would, once with the
// blocking wait the door ships with and once with a wait that returns at
// once (RERUDIRAR_SPIN_WAIT=1), in the same run, and prints a table of
// medians over the runs with their range.
#include <sys/resource.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Scenarios.h"
#include "Stats.h"
#include "support/E2eFiles.h"

namespace {

using bench::BenchConfig;
using bench::Series;

// Shortest wait a Pause call imposes: Pause(1), 18 ticks of 54.9 ms.
constexpr double ShortestPauseMs = 18 * 54.9254;

struct Variant {
    const char* name;
    bool spin;
};
constexpr Variant Variants[] = {{"blocking wait", false}, {"spinning wait", true}};

// One row of the table: a figure per run for each variant.
struct Row {
    std::string figure;
    std::string unit;
    int decimals;
    std::string target;
    std::function<bool(double)> meets;  // null: no target
    Series values[2];
};

struct Table {
    std::vector<Row> rows;
    Row& Get(const std::string& figure, const std::string& unit, int decimals,
             const std::string& target = "", std::function<bool(double)> meets = nullptr) {
        for (Row& r : rows)
            if (r.figure == figure) return r;
        rows.push_back({figure, unit, decimals, target, std::move(meets), {}});
        return rows.back();
    }
};

std::string BinDir() {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? "." : self.parent_path().string();
}

void Usage() {
    std::fprintf(stderr,
                 "usage: brimbench [--runs N] [--idle-runs N] [--idle-seconds S] [--nodes N]\n"
                 "                 [--keys N] [--starts N] [--brimval PATH] [--doordir DIR]\n"
                 "                 [--wire FILE] [--together N,N,...] [--together-spin-max N]\n"
                 "                 [--watcher] [--no-spin] [--started N,N,...] [--floor PATH]\n"
                 "                 [--caller-threads N]\n"
                 "                 [--com1] [--no-calls] [--cp437] [--literal]\n"
                 "--nodes 0 leaves out the idle nodes together, --keys 0 the chat; --watcher\n"
                 "measures the blocking wait's game and idle node again with a watcher\n"
                 "attached to the door's socket. --started sets the whole games started at\n"
                 "once (0 none); --com1 runs the door on COM1 instead of standard I/O;\n"
                 "--no-calls leaves out the system calls (counted with strace). --cp437\n"
                 "makes the caller of the measured game a CP437 BBS terminal; --literal has\n"
                 "the door send the literal stream.\n");
}

BenchConfig ParseArguments(int argc, char** argv) {
    BenchConfig c;
    c.brimval = BinDir() + "/brimval";
    c.doorDir = BinDir() + "/../doordir";
    c.floor = BinDir() + "/brimfloor";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--runs") c.runs = std::atoi(value().c_str());
        else if (a == "--idle-seconds") c.idleSeconds = std::atoi(value().c_str());
        else if (a == "--idle-runs") c.idleRuns = std::atoi(value().c_str());
        else if (a == "--nodes") c.nodes = std::atoi(value().c_str());
        else if (a == "--keys") c.keys = std::atoi(value().c_str());
        else if (a == "--starts") c.starts = std::atoi(value().c_str());
        else if (a == "--brimval")  // each door runs in a directory of its own
            c.brimval = std::filesystem::absolute(value()).string();
        else if (a == "--doordir") c.doorDir = value();
        else if (a == "--wire") c.wireFile = value();
        else if (a == "--together" || a == "--started") {
            std::vector<int>& sizes = a == "--together" ? c.together : c.started;
            sizes.clear();
            std::string list = value();
            for (size_t at = 0; at < list.size();) {
                size_t comma = list.find(',', at);
                if (comma == std::string::npos) comma = list.size();
                if (int n = std::atoi(list.substr(at, comma - at).c_str()); n > 0) sizes.push_back(n);
                at = comma + 1;
            }
        } else if (a == "--floor") c.floor = std::filesystem::absolute(value()).string();
        else if (a == "--com1") c.stdio = false;
        else if (a == "--no-calls") c.countCalls = false; else if (a == "--together-spin-max") c.togetherSpinMax = std::atoi(value().c_str());
        else if (a == "--watcher") c.watcher = true;
        else if (a == "--no-spin") c.spin = false;
        else if (a == "--caller-threads") c.callerThreads = std::max(1, std::atoi(value().c_str()));
        else if (a == "--cp437") c.cp437 = true;
        else if (a == "--literal") c.literal = true;
        else {
            Usage();
            std::exit(2);
        }
    }
    if (c.runs < 1 || c.idleRuns < 0 || c.idleSeconds < 1 || c.nodes < 0 || c.keys < 0 || c.starts < 1) {
        Usage();
        std::exit(2);
    }
    return c;
}

void Progress(int run, int runs, const char* variant, const char* what) {
    std::fprintf(stderr, "run %d/%d, %s: %s\n", run, runs, variant, what);
}

// The door draws its questions at random, so two games differ in which
// question came when, and only there: the bank's texts name their question
// ("3-7") and where the right answer stands, the clock's time shows in the
// top-ten list, and the blanks that pad them
// to their field vary with them. Those parts are made one token and a run
// of blanks one blank; every other byte is compared as sent.
std::string SameGameForm(const std::string& wire) {
    std::string out;
    out.reserve(wire.size());
    for (size_t i = 0; i < wire.size();) {
        auto digitsAt = [&](size_t at) {
            size_t n = 0;
            while (at + n < wire.size() && std::isdigit(static_cast<unsigned char>(wire[at + n]))) ++n;
            return n;
        };
        // The clock's "16:57" in the top-ten list's heading.
        if (digitsAt(i) == 2 && i + 2 < wire.size() && wire[i + 2] == ':' && digitsAt(i + 3) == 2) {
            out += "#:#";
            i += 5;
            continue;
        }
        if (size_t a = digitsAt(i); a > 0 && i + a < wire.size() && wire[i + a] == '-') {
            if (size_t b = digitsAt(i + a + 1); b > 0) {
                out += "#-#";
                i += a + 1 + b;
                continue;
            }
        }
        bool replaced = false;
        for (const char* part : {"the right one", "a wrong one"}) {
            if (wire.compare(i, std::strlen(part), part) == 0) {
                out += "(answer)";
                i += std::strlen(part);
                replaced = true;
                break;
            }
        }
        if (replaced) continue;
        if (wire[i] == ' ' && !out.empty() && out.back() == ' ') {
            ++i;
            continue;
        }
        out += wire[i++];
    }
    return out;
}

// The game's bytes against the reference: the same game must put the same
// bytes on the wire, whatever the door does to send them more cheaply.
struct WireCheck {
    std::string reference;
    bool haveReference = false;
    int games = 0, same = 0;
    std::string firstDifference;

    void Load(const std::string& path) {
        if (path.empty()) return;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return;
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) reference.append(buf, n);
        std::fclose(f);
        haveReference = true;
    }
    void Check(const std::string& path, const std::string& sent) {
        if (path.empty()) return;
        const std::string wire = SameGameForm(sent);
        if (!haveReference) {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            if (f) {
                std::fwrite(wire.data(), 1, wire.size(), f);
                std::fclose(f);
            }
            reference = wire;
            haveReference = true;
        }
        ++games;
        if (wire == reference) {
            ++same;
        } else if (firstDifference.empty()) {
            if (std::FILE* f = std::fopen((path + ".different").c_str(), "wb")) {
                std::fwrite(wire.data(), 1, wire.size(), f);
                std::fclose(f);
            }
            size_t at = 0;
            while (at < wire.size() && at < reference.size() && wire[at] == reference[at]) ++at;
            firstDifference = "first difference at byte " + std::to_string(at) + " of " +
                              std::to_string(wire.size()) + " (reference " +
                              std::to_string(reference.size()) + "; the game's bytes in " +
                              path + ".different)";
        }
    }
};
WireCheck wireCheck;

void RunOnce(const BenchConfig& c, Table& t, int run) {
    const std::string nodes = std::to_string(c.nodes);
    for (int v = 0; v < (c.spin ? 2 : 1); ++v) {
        const Variant& var = Variants[v];

        Progress(run, c.runs, var.name, "start-up");
        bench::StartRun s = bench::MeasureStartup(c, var.spin);
        t.Get("Start to first byte on the line", "ms", 2, "< 20 ms",
              [](double x) { return x < 20; })
            .values[v].Add(bench::Median(s.firstByteMs));
        t.Get("Start to opening screen drawn", "ms", 2).values[v].Add(bench::Median(s.openingMs));
        t.Get("Opening screen after the ESC[6n answer", "ms", 2, "< 50 ms",
              [](double x) { return x < 50; })
            .values[v].Add(bench::Median(s.openingAfterAnswerMs));

        Progress(run, c.runs, var.name, "whole game");
        bench::GameRun g = bench::MeasureGame(c, var.spin);
        t.Get("Whole game, start to exit, less Pause waits (0 on this path)", "ms", 1)
            .values[v].Add(g.wallMs);
        t.Get("Whole game, the door's CPU time", "ms", 1, "<= 6 ms",
              [](double x) { return x <= 6; })
            .values[v].Add(g.cpuMs);
        t.Get("Whole game, longest step (key to next prompt)", "ms", 2,
              "< 989 ms: no Pause ran", [](double x) { return x < ShortestPauseMs; })
            .values[v].Add(g.longestStepMs);
        t.Get("Whole game, caller's reaction time summed", "ms", 2).values[v].Add(g.callerWaitMs);
        t.Get("Answer key to verdict, median of 21", "us", 0)
            .values[v].Add(bench::Median(g.verdictUs));
        t.Get("Key to echo at the top-ten [Y/n], headless (1 a game)", "us", 0, "< 1000 us",
              [](double x) { return x < 1000; })
            .values[v].Add(g.topTenEchoUs);
        t.Get("Peak resident memory, headless game (VmHWM)", "MB", 2, "< 8 MB",
              [](double x) { return x < 8; })
            .values[v].Add(g.peakKb / 1024.0);
        t.Get("Whole game, bytes sent to the caller", "bytes", 0).values[v].Add(
            static_cast<double>(g.wire.size()));
        // 10 bits a byte on an 8N1 line.
        t.Get("Whole game, the bytes' time on a 2400-baud line", "s", 1).values[v].Add(
            static_cast<double>(g.wire.size()) * 10 / 2400);
        wireCheck.Check(c.wireFile, g.wire);

        // The spinning wait never looks at the socket: a watcher there is
        // the blocking wait's alone.
        if (c.watcher && !var.spin) {
            Progress(run, c.runs, var.name, "whole game, watcher attached");
            bench::GameRun w = bench::MeasureGame(c, var.spin, true);
            t.Get("Whole game, watcher attached: the door's CPU time", "ms", 1)
                .values[v].Add(w.cpuMs);
            t.Get("Whole game, watcher attached: bytes sent to the watcher", "bytes", 0)
                .values[v].Add(w.watcherBytes);
            t.Get("Whole game, watcher attached: screen frames sent to the watcher", "", 0)
                .values[v].Add(w.watcherScreens);
            t.Get("Whole game, watcher attached: bytes sent to the caller", "bytes", 0)
                .values[v].Add(static_cast<double>(w.wire.size()));
            t.Get("Whole game, watcher attached: start to exit", "ms", 1).values[v].Add(w.wallMs);
            wireCheck.Check(c.wireFile, w.wire);
        }

        // The floor, in the same run: the game's bytes replayed to the same
        // caller. Its figures and the door's against them.
        if (!var.spin) {
            e2e::ScratchDir scratch;
            const std::string turns = scratch.Path() + "/turns";
            bench::WriteTurns(turns, g.turns);
            if (const char* keep = std::getenv("BRIMBENCH_TURNS")) bench::WriteTurns(keep, g.turns);
            bench::GameOptions floor;
            floor.program = c.floor;
            floor.env = {"BRIMFLOOR_TURNS=" + turns};
            Progress(run, c.runs, var.name, "the floor: start-up and whole game");
            bench::StartRun fs = bench::MeasureStartup(c, false, floor);
            bench::GameRun fg = bench::MeasureGame(c, false, floor);
            if (fg.wire != g.wire)
                throw std::runtime_error("the floor did not send the door's bytes");
            const double doorFirst = bench::Median(s.firstByteMs), floorFirst = bench::Median(fs.firstByteMs);
            t.Get("Start to first byte, the floor", "ms", 2).values[v].Add(floorFirst);
            t.Get("Start to first byte, door / floor", "x", 2, "<= 1.3",
                  [](double x) { return x <= 1.3; })
                .values[v].Add(doorFirst / floorFirst);
            t.Get("Whole game, the floor's CPU time", "ms", 2).values[v].Add(fg.cpuMs);
            t.Get("Whole game, CPU, door / floor", "x", 2, "<= 2", [](double x) { return x <= 2; })
                .values[v].Add(g.cpuMs / fg.cpuMs);
            t.Get("Peak resident memory, the floor (VmHWM)", "MB", 2).values[v].Add(fg.peakKb / 1024.0);
            t.Get("Peak resident memory, door / floor", "x", 2, "<= 2",
                  [](double x) { return x <= 2; })
                .values[v].Add(g.peakKb / fg.peakKb);
            t.Get("Whole game, turns (one write of the floor each)", "", 0)
                .values[v].Add(static_cast<double>(g.turns.size()));

            Progress(run, c.runs, var.name, "whole game, CP437 caller");
            bench::GameOptions cp437;
            cp437.utf8Caller = false;
            bench::GameRun pc = bench::MeasureGame(c, false, cp437);
            t.Get("Whole game, bytes sent to a CP437 caller", "bytes", 0)
                .values[v].Add(static_cast<double>(pc.wire.size()));
            t.Get("Whole game, CP437 caller, the bytes' time on a 2400-baud line", "s", 1)
                .values[v].Add(static_cast<double>(pc.wire.size()) * 10 / 2400);

            if (c.countCalls) {
                Progress(run, c.runs, var.name, "system calls (strace -f -c), door and floor");
                const double first = static_cast<double>(bench::CountCalls(c, {}));
                const double door = static_cast<double>(bench::CountCalls(c, {}, true));
                const double least = static_cast<double>(bench::CountCalls(c, floor));
                t.Get("Whole game, system calls (strace -f -c), first game of a new installation",
                      "calls", 0)
                    .values[v].Add(first);
                t.Get("Whole game, system calls (strace -f -c), a board played before", "calls", 0)
                    .values[v].Add(door);
                t.Get("Whole game, system calls, the floor", "calls", 0).values[v].Add(least);
                t.Get("Whole game, system calls, first game of a new installation, door / floor", "x", 2)
                    .values[v].Add(first / least);
                t.Get("Whole game, system calls, a board played before, door / floor", "x", 2, "<= 2",
                      [](double x) { return x <= 2; })
                    .values[v].Add(door / least);
            }

            std::vector<std::pair<double, double>> lastExits;  // games, ms
            for (int games : c.started) {
                const std::string n = std::to_string(games);
                Progress(run, c.runs, var.name, (n + " whole games started together").c_str());
                bench::TogetherRun w = bench::MeasureTogether(c, false, games, true);
                t.Get(n + " whole games started together: start to exit, median game", "ms", 1)
                    .values[v].Add(bench::Median(w.perGameMs));
                if (games >= 500)
                    t.Get(n + " whole games started together: start to exit, p99", "ms", 1,
                          "<= 600 ms", [](double x) { return x <= 600; })
                        .values[v].Add(bench::Percentile(w.perGameMs, 99));
                else
                    t.Get(n + " whole games started together: start to exit, p99", "ms", 1)
                        .values[v].Add(bench::Percentile(w.perGameMs, 99));
                t.Get(n + " whole games started together: first start to last exit", "ms", 1)
                    .values[v].Add(w.wallMs);
                t.Get(n + " whole games started together: CPU per game, median", "ms", 1)
                    .values[v].Add(bench::Median(w.cpuMs));
                t.Get(n + " whole games started together: the benchmark's own CPU (the callers)",
                      "ms", 0)
                    .values[v].Add(w.callersCpuMs);
                t.Get(n + " whole games started together: scores, plays or bulletins lost", "", 0,
                      "0", [](double x) { return x == 0; })
                    .values[v].Add(w.lost);
                if (w.lost) std::fprintf(stderr, "brimbench: %s games: %s\n", n.c_str(), w.problem.c_str());
                lastExits.push_back({static_cast<double>(games), w.wallMs});
            }
            if (lastExits.size() >= 2) {
                // Least squares over the sizes of this run.
                double sx = 0, sy = 0, sxx = 0, sxy = 0;
                for (auto [x, y] : lastExits) sx += x, sy += y, sxx += x * x, sxy += x * y;
                const double k = static_cast<double>(lastExits.size());
                t.Get("Whole games started together: last exit's slope per node", "ms", 2,
                      "<= 1.2 ms", [](double x) { return x <= 1.2; })
                    .values[v].Add((k * sxy - sx * sy) / (k * sxx - sx * sx));
            }
        }

        for (int games : c.together) {
            if (var.spin && games > c.togetherSpinMax) continue;
            const std::string n = std::to_string(games);
            Progress(run, c.runs, var.name, (n + " games ending together").c_str());
            bench::TogetherRun g = bench::MeasureTogether(c, var.spin, games);
            t.Get(n + " games ending together: first release to last exit", "ms", 1)
                .values[v].Add(g.wallMs);
            t.Get(n + " games ending together: release to exit, median game", "ms", 1)
                .values[v].Add(bench::Median(g.perGameMs));
            t.Get(n + " games ending together: release to exit, p99", "ms", 1)
                .values[v].Add(bench::Percentile(g.perGameMs, 99));
            t.Get(n + " games ending together: CPU per game, median", "ms", 1)
                .values[v].Add(bench::Median(g.cpuMs));
            t.Get(n + " games ending together: scores or plays lost", "", 0, "0",
                  [](double x) { return x == 0; })
                .values[v].Add(g.lost);
            if (g.lost) std::fprintf(stderr, "brimbench: %s games: %s\n", n.c_str(), g.problem.c_str());
        }

        if (c.keys > 0) {
            Progress(run, c.runs, var.name, "chat echo");
            bench::EchoRun e = bench::MeasureEcho(c, var.spin);
            t.Get("Key to echo in sysop chat, median", "us", 0, "< 1000 us",
                  [](double x) { return x < 1000; })
                .values[v].Add(bench::Median(e.latencyUs));
            t.Get("Key to echo in sysop chat, p99", "us", 0).values[v].Add(
                bench::Percentile(e.latencyUs, 99));
            t.Get("Peak resident memory, sysop terminal and chat (VmHWM)", "MB", 2, "< 8 MB",
                  [](double x) { return x < 8; })
                .values[v].Add(e.peakKb / 1024.0);
        }

        if (run > c.idleRuns) continue;
        // One headless door and one with a sysop's terminal side by side:
        // each has a processor to itself, so they do not disturb each other.
        // A watched third (blocking wait only) barely runs either.
        const bool watched = c.watcher && !var.spin;
        Progress(run, c.runs, var.name,
                 watched ? "idle, 1 node headless, 1 with a sysop terminal, 1 watched"
                         : "idle, 1 node headless and 1 with a sysop terminal");
        std::vector<bench::IdleNode> side = {{false, false}, {true, false}};
        if (watched) side.push_back({false, true});
        bench::IdleRun one = bench::MeasureIdle(c, var.spin, side);
        t.Get("Idle CPU at a prompt, 1 node headless (CPU per minute)", "ms", 3,
              "<= 0.5 ms", [](double x) { return x <= 0.5; })
            .values[v].Add(one.cpuSecondsPerMinute[0] * 1000);
        t.Get("Idle CPU at a prompt, 1 node headless, first 40 s (CPU per minute)", "ms", 3)
            .values[v].Add(one.quietCpuSecondsPerMinute[0] * 1000);
        t.Get("Idle wake-ups per second, 1 node, first 40 s (nothing happens)", "/s", 2, "<= 1",
              [](double x) { return x <= 1.0; })
            .values[v].Add(one.quietWakeupsPerSecond[0]);
        t.Get("Idle wake-ups per second, 1 node, whole window (line reset at 50 s)", "/s", 2,
              "<= 1", [](double x) { return x <= 1.0; })
            .values[v].Add(one.wakeupsPerSecond[0]);
        t.Get("Idle CPU, 1 node with sysop terminal (CPU per minute)", "ms", 3,
              "< 60 ms (0.1% core)", [](double x) { return x < 60; })
            .values[v].Add(one.cpuSecondsPerMinute[1] * 1000);
        t.Get("Idle wake-ups per second, 1 node with sysop terminal, first 40 s", "/s", 2, "<= 1",
              [](double x) { return x <= 1.0; })
            .values[v].Add(one.quietWakeupsPerSecond[1]);
        t.Get("Idle wake-ups per minute, 1 node headless, whole window", "/min", 1, "<= 4",
              [](double x) { return x <= 4.0; })
            .values[v].Add(one.wakeupsPerSecond[0] * 60);
        t.Get("Idle wake-ups per minute, 1 node with sysop terminal, whole window", "/min", 1,
              "<= 6", [](double x) { return x <= 6.0; })
            .values[v].Add(one.wakeupsPerSecond[1] * 60);
        if (watched) {
            t.Get("Idle CPU at a prompt, 1 node headless, watcher attached (CPU per minute)", "ms", 3)
                .values[v].Add(one.cpuSecondsPerMinute[2] * 1000);
            t.Get("Idle wake-ups per second, 1 node, watcher attached, first 40 s", "/s", 2)
                .values[v].Add(one.quietWakeupsPerSecond[2]);
            t.Get("Idle wake-ups per minute, 1 node headless, watcher attached, whole window",
                  "/min", 1)
                .values[v].Add(one.wakeupsPerSecond[2] * 60);
            t.Get("Idle bytes sent to the watcher, whole window", "bytes", 0)
                .values[v].Add(one.watcherBytes[2]);
        }

        if (c.nodes == 0) continue;

        Progress(run, c.runs, var.name, ("idle, " + nodes + " nodes at once").c_str());
        bench::IdleRun many =
            bench::MeasureIdle(c, var.spin, std::vector<bench::IdleNode>(static_cast<size_t>(c.nodes)));
        t.Get("Idle CPU per node, " + nodes + " nodes at once (median node)", "ms", 3,
              "< 60 ms (0.1% core)", [](double x) { return x < 60; })
            .values[v].Add(bench::Median(many.cpuSecondsPerMinute) * 1000);
        t.Get("Idle CPU per node, " + nodes + " nodes at once (busiest node)", "ms", 3,
              "< 60 ms (0.1% core)", [](double x) { return x < 60; })
            .values[v].Add(bench::Percentile(many.cpuSecondsPerMinute, 100) * 1000);
        t.Get("Idle wake-ups per second per node, " + nodes + " nodes, first 40 s", "/s", 2, "<= 1",
              [](double x) { return x <= 1.0; })
            .values[v].Add(bench::Median(many.quietWakeupsPerSecond));
        t.Get("Idle wake-ups per second per node, " + nodes + " nodes, whole window", "/s", 2,
              "<= 1", [](double x) { return x <= 1.0; })
            .values[v].Add(bench::Median(many.wakeupsPerSecond));
    }
}

void Print(const BenchConfig& c, const Table& t) {
    std::printf("brimbench: %d runs (the idle doors in the first %d, for %d s from the prompt); "
                "%d nodes; %d chat keys and %d start-ups per run. Median over the runs "
                "(range).%s%s\n\n",
                c.runs, std::min(c.idleRuns, c.runs), c.idleSeconds, c.nodes, c.keys, c.starts,
                c.watcher ? " A watcher attached to the door's socket in the rows that say so." : "",
                c.spin ? "" : " The spinning wait not measured.");
    struct statfs fs {};
    const std::string tmp = std::filesystem::temp_directory_path().string();
    const char* type = "another file system";
    if (::statfs(tmp.c_str(), &fs) == 0) {
        if (fs.f_type == 0xEF53) type = "ext2/3/4";
        else if (fs.f_type == 0x01021994) type = "tmpfs";
        else if (fs.f_type == 0x9123683E) type = "btrfs";
        else if (fs.f_type == 0x58465342) type = "xfs";
    }
    std::printf("The door runs %s; its directories are in %s (%s, statfs type 0x%lx). The floor "
                "(brimfloor) replays each game's bytes to the same caller in the same run.\n\n",
                c.stdio ? "as a host runs a native door: the caller's pseudo-terminal on standard "
                          "input and output, /FD --dropfile --node"
                        : "in direct mode, the caller's pseudo-terminal opened as COM1",
                tmp.c_str(), type, static_cast<unsigned long>(fs.f_type));
    std::printf("| Figure | Unit | %s (PollWaiter) | %s (SpinWaiter) | spin / block | Target | "
                "Met |\n",
                Variants[0].name, Variants[1].name);
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Row& r : t.rows) {
        double block = r.values[0].Median(), spin = r.values[1].Median();
        char ratio[32] = "-";
        if (block > 0 && std::isfinite(spin)) std::snprintf(ratio, sizeof ratio, "%.3g", spin / block);
        std::string met = "";
        if (r.meets) met = r.meets(r.values[0].Max()) ? "yes" : (r.meets(block) ? "median" : "NO");
        std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", r.figure.c_str(), r.unit.c_str(),
                    bench::MedianAndSpread(r.values[0], r.decimals).c_str(),
                    bench::MedianAndSpread(r.values[1], r.decimals).c_str(), ratio,
                    r.target.c_str(), met.c_str());
    }
    if (!c.wireFile.empty())
        std::printf("\nWire: %d of %d games put the same bytes on the line as %s%s%s.\n",
                    wireCheck.same, wireCheck.games, c.wireFile.c_str(),
                    wireCheck.firstDifference.empty() ? "" : "; ",
                    wireCheck.firstDifference.c_str());
    std::printf("\nMet: \"yes\" when every run of the blocking wait meets the target, \"median\" "
                "when only the median does.\n");
}

}  // namespace

int main(int argc, char** argv) {
    BenchConfig config = ParseArguments(argc, argv);
    if (::access(config.brimval.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "brimbench: no door program at %s\n", config.brimval.c_str());
        return 1;
    }
    // Hundreds of doors at once hold three descriptors each here.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    if (::access(config.floor.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "brimbench: no floor program at %s\n", config.floor.c_str());
        return 1;
    }
    Table table;
    wireCheck.Load(config.wireFile);
    try {
        for (int run = 1; run <= config.runs; ++run) RunOnce(config, table, run);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brimbench: %s\n", e.what());
        return 1;
    }
    Print(config, table);
    return wireCheck.same == wireCheck.games ? 0 : 3;
}
