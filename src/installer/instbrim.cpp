// INSTBRIM: asks the sysop five questions on one form and writes brimval.cfg.
// On a terminal it draws the form; with answers piped in it reads one answer
// per line and draws nothing, for unattended installs.
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "installer/answer.h"
#include "installer/doorcheck.h"
#include "toolkit/replace.h"
#include "usage/usage.h"

namespace {

struct Question {
    int row;
    const char* prompt;
    int column;
    int width;
};

const Question kQuestions[] = {
    {8, "Enter Full Path to your Door.sys File:", 40, 33},
    {10, "Enter your BBS Name:", 22, 33},
    {12, "Enter Sysop's FIRST Name:", 27, 33},
    {14, "Enter Sysop's LAST Name:", 26, 33},
    {16, "Number of questions per day (ENTER for the default of 20):", 70, 3},
};

// PC colour number to an SGR sequence (foreground with intensity, background).
std::string Colour(int fore, int back) {
    static const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return "\x1b[0;" + std::string(fore > 7 ? "1;" : "") + "3" + std::to_string(ansi[fore & 7]) +
           ";4" + std::to_string(ansi[back & 7]) + "m";
}

std::string At(int row, int column) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// Output is held until the next answer is read, so each redraw reaches the
// terminal whole: keys typed ahead are echoed where the cursor will be, not
// at a place a later part of the redraw then paints over.
void Out(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }

bool ReadLine(std::string& line) {
    std::fflush(stdout);
    line.clear();
    int c;
    bool any = false;
    while ((c = std::getchar()) != EOF) {
        any = true;
        if (c == '\n') return true;
        if (c != '\r') line += static_cast<char>(c);
    }
    return any;
}

// The answer; empty when a piped answer was refused: the answers after it
// were written for the questions after it, so asking again would shift
// every one of them a question on.
std::optional<std::string> Ask(const Question& q, bool screen) {
    for (;;) {
        if (screen) {
            Out(At(q.row, q.column) + Colour(15, 1) + std::string(q.width, ' '));
            if (&q == &kQuestions[4]) Out(At(q.row, q.column) + "20");
            Out(At(q.row, q.column) + Colour(15, 1));
        }
        std::string typed;
        bool got = ReadLine(typed);
        if (auto answer = installer::ParseAnswer(typed)) {
            if (screen) Out(At(q.row + 1, 1) + Colour(7, 0) + "\x1b[K");
            return *answer;
        }
        if (screen) {
            Out(At(q.row + 1, 1) + Colour(7, 0) + "Redo from start" + "\x1b[K");
        } else {
            std::cerr << "instbrim: \"" << typed << "\": Redo from start\n"
                      << "instbrim: nothing written; correct the answer and run again\n";
            return std::nullopt;
        }
        if (!got) return "";
    }
}

// The door's check of the directory, below the closing lines from row
// `first` to the bottom of the terminal, which keeps the form in view: its
// verdict is always shown. It changes nothing of the installer's status.
void ShowDoorCheck(int first) {
    std::fflush(stdout);
    winsize size{};
    const bool known = ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0;
    const int rows = known ? size.ws_row : 25;
    const int width = known && size.ws_col > 0 ? size.ws_col : 80;
    if (rows - 1 < first) first = rows > 1 ? rows - 1 : 1;
    Out(At(first, 1) + Colour(7, 0) + "Checking the door directory: brimval --check brimval.cfg");
    std::fflush(stdout);
    const installer::CheckResult check = installer::RunDoorCheck();
    // The last row stays free for the cursor, so nothing scrolls.
    const std::vector<std::string> lines = installer::FitLines(check.lines, rows - first - 1, width);
    for (size_t k = 0; k < lines.size(); ++k) {
        const bool verdict = k + 1 == lines.size();
        const int colour = !verdict ? 7 : check.status == 0 ? 10 : 12;
        Out(At(first + 1 + static_cast<int>(k), 1) + Colour(colour, 0) + lines[k]);
    }
    Out(Colour(7, 0) + At(first + 1 + static_cast<int>(lines.size()), 1));
}

}  // namespace

int main(int argc, char** argv) {
    if (usage::AskedForHelp(argc, argv)) {
        std::cout << usage::Instbrim;
        return 0;
    }
    // Over a file-size limit a write then fails like a full disk, instead of
    // killing us with a temporary file left behind.
    ::signal(SIGXFSZ, SIG_IGN);
    bool screen = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
    static char held[1 << 14];
    if (screen) {
        std::setvbuf(stdout, held, _IOFBF, sizeof held);
        Out(Colour(7, 0) + "\x1b[2J\x1b[5;25r" + At(5, 1));
        Out(Colour(9, 0) + "Brimvale Trivia Install Program:");
        Out(At(7, 40) + Colour(15, 0) + "eg. /bbs/node1/DOOR.SYS");
        for (const Question& q : kQuestions) {
            Out(At(q.row, 1) + Colour(11, 0) + q.prompt);
            Out(At(q.row, q.column) + Colour(0, 1) + std::string(q.width, ' '));
        }
        Out(At(16, 70) + Colour(15, 1) + "20");
    }
    std::vector<std::string> answers;
    for (const Question& q : kQuestions) {
        std::optional<std::string> answer = Ask(q, screen);
        if (!answer) return 1;
        answers.push_back(*answer);
    }
    if (answers[4].empty()) answers[4] = "20";

    if (screen) {
        Out(At(18, 1) + Colour(7, 0) + "Thank You.  Information has been saved to brimval.cfg!");
        Out(At(19, 1) + "Make sure to read the README and man instbrim for Operation Instructions!");
    }
    std::string bytes;
    for (const std::string& a : answers) bytes += a + "\r\n";
    std::string error;
    // What an installer killed while it wrote left behind.
    toolkit::SweepLeftovers(".");
    bool ok = toolkit::ReplaceFile("brimval.cfg", bytes, error);
    if (!ok) {
        if (screen) Out(At(21, 1) + Colour(12, 0) + "Error: " + error);
        std::fflush(stdout);
        std::cerr << (screen ? "\n" : "") << "instbrim: " << error << "\n";
    }
    if (screen) {
        Out("\x1b" "7\x1b[r\x1b" "8");
        ShowDoorCheck(ok ? 20 : 22);
    }
    std::fflush(stdout);
    return ok ? 0 : 1;
}
