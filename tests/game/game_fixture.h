// A fresh door directory per test: a small question bank, the screens, the
// configuration, a LOCAL caller, and a scripted question draw.
#pragma once
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dropfile/callerrecord.h"
#include "game/bltsubs.h"
#include "game/questions.h"
#include "support/FakePlatform.h"
#include "zudezu/doorstate.h"

namespace gametest {

// One 166-byte record; the fields padded with blanks.
inline std::string Record(const std::string& question, const std::string& a, const std::string& b,
                          const std::string& c, char letter) {
    auto pad = [](std::string s, size_t n) {
        s.resize(n, ' ');
        return s;
    };
    return pad(question, 75) + pad(a, 30) + pad(b, 30) + pad(c, 30) + std::string(1, letter);
}

// Question text that names its pair, so a test can tell which one was asked.
inline std::string QuestionFor(int f, int n) {
    return "Question " + std::to_string(f) + "-" + std::to_string(n) + "?";
}

// Gives the pairs in order as the two draws of each; after them, keeps
// giving the last one (a source stuck on one pair).
// Runs `work` in a child process and gives how much its peak memory grew
// (kilobytes) while it ran, or -1 when `work` gave false or the child failed.
inline long PeakGrowthKb(const std::function<bool()>& work) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return -1;
    pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::close(pipeFds[0]);
        rusage before{}, after{};
        ::getrusage(RUSAGE_SELF, &before);
        long growth = -1;
        try {
            if (work()) {
                ::getrusage(RUSAGE_SELF, &after);
                growth = after.ru_maxrss - before.ru_maxrss;
            }
        } catch (...) {
        }
        ssize_t n = ::write(pipeFds[1], &growth, sizeof growth);
        ::_exit(n == static_cast<ssize_t>(sizeof growth) ? 0 : 1);
    }
    ::close(pipeFds[1]);
    long growth = -1;
    if (::read(pipeFds[0], &growth, sizeof growth) != static_cast<ssize_t>(sizeof growth))
        growth = -1;
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? growth : -1;
}

class ScriptedDraw {
public:
    explicit ScriptedDraw(std::vector<QuestionPair> pairs) : pairs_(pairs.begin(), pairs.end()) {}
    RandomSource Source() const {
        auto state = std::make_shared<State>();
        state->pairs = pairs_;
        return [state]() {
            if (state->second) {
                state->second = false;
                return (state->current.second - 0.5) / RECORDS_PER_FILE;
            }
            if (!state->pairs.empty()) {
                state->current = state->pairs.front();
                state->pairs.pop_front();
            }
            state->second = true;
            return (state->current.first - 0.5) / QUESTION_FILES;
        };
    }

private:
    struct State {
        std::deque<QuestionPair> pairs;
        QuestionPair current{1, 1};
        bool second = false;
    };
    std::deque<QuestionPair> pairs_;
};

class GameTest : public DoorTest {
protected:
    GameTest() {
        char tmpl[] = "/tmp/game-test-XXXXXX";
        dir = ::mkdtemp(tmpl);
        oldDir = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        LocalCaller();
        Door.DoorStartMinute = static_cast<int16_t>(clock.Seconds() / 60);
        Caller.LogonMinute = Door.DoorStartMinute;
        Door.ProgramTitle = "Brimvale Trivia";
        Door.ProgramVersion = " v1.0";
        Door.ProgramShortName = "brimval";
        Door.BbsName = "Harbour Light BBS";
        Door.CommandLine = "BRIMVAL.CFG LOCAL";
        Caller.UserName = "JOHN SMITH";
        Caller.SysopName = "Ada Lovelace";
        TopTenBulletinName.clear();
    }
    ~GameTest() override {
        std::filesystem::current_path(oldDir);
        std::filesystem::remove_all(dir);
    }

    static void Put(const std::string& name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string Get(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static bool Exists(const std::string& name) { return std::filesystem::exists(name); }

    // `files` question files of `records` records each; record n of file f
    // has the answer letter given by `letter(f, n)`.
    template <typename Letter>
    static void MakeBank(int files, int records, Letter letter) {
        for (int f = 1; f <= files; ++f) {
            std::string bytes;
            for (int n = 1; n <= records; ++n)
                bytes +=
                    Record(QuestionFor(f, n), "Answer A", "Answer B", "Answer C", letter(f, n));
            Put(QuestionFileName(f), bytes);
        }
    }
    // The whole bank of 300, every answer "B".
    static void MakeFullBank() {
        MakeBank(QUESTION_FILES, RECORDS_PER_FILE, [](int, int) { return 'B'; });
    }

    static void PutConfig(const std::string& line5) {
        Put("brimval.cfg",
            "C:\\BBS\\DOOR.SYS\r\nHarbour Light BBS\r\nAda\r\nLovelace\r\n" + line5 + "\r\n");
    }

    // Plain screens: nothing in them moves the cursor.
    static void PutScreens() {
        Put("open.ans", "Welcome to the trivia door\r\n");
        Put("instruct.ans", "Answer A, B or C; Q quits.\r\n");
        Put("main.ans", "Question:\r\n");
    }

    std::string dir;
    std::filesystem::path oldDir;
};

}  // namespace gametest
