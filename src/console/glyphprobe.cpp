#include "console/glyphprobe.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace {

// "\r" puts the probe at column 1; a UTF-8 terminal of narrow blocks ends
// two columns on.
constexpr int Utf8Column = 3;
// An 8-bit terminal that takes 0x96 and 0x88 as C1 controls shows the
// three bytes of U+2588 in one column and the two of U+00E9 in two.
constexpr int C1ControlsColumn = 4;
// Every byte a character: the most cells the probe can have drawn.
constexpr int MostCells = 5;
constexpr size_t MostReply = 1024;

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 100) <= 0) return;
        } else {
            return;
        }
    }
}

}  // namespace

GlyphAnswer JudgeGlyphReply(std::string_view reply, int* column) {
    if (column) *column = 0;
    // ESC "[" row ";" column "R"; anything else before it is a key.
    for (size_t at = reply.find('\x1b'); at != std::string_view::npos; at = reply.find('\x1b', at + 1)) {
        size_t i = at + 1;
        if (i >= reply.size() || reply[i] != '[') continue;
        ++i;
        int numbers[2] = {0, 0};
        int which = 0;
        bool digits[2] = {false, false};
        bool complete = false;
        for (; i < reply.size(); ++i) {
            const char c = reply[i];
            if (c >= '0' && c <= '9') {
                if (numbers[which] < 100000) numbers[which] = numbers[which] * 10 + (c - '0');
                digits[which] = true;
            } else if (c == ';' && which == 0) {
                which = 1;
            } else {
                complete = c == 'R' && which == 1 && digits[0] && digits[1];
                break;
            }
        }
        if (!complete) continue;
        if (column) *column = numbers[1];
        return numbers[1] == Utf8Column ? GlyphAnswer::Utf8 : GlyphAnswer::Other;
    }
    return GlyphAnswer::None;
}

GlyphChoice ChooseGlyphs(bool localeUtf8, GlyphAnswer answer) {
    if (localeUtf8) return GlyphChoice::Locale;
    return answer == GlyphAnswer::Utf8 ? GlyphChoice::TakeUtf8 : GlyphChoice::StandIns;
}

std::string GlyphCleanUp(int column) {
    std::string out;
    // 0x96 began a guarded area (what follows resists erasing) and 0x88 set
    // a tab stop at column 2: both undone, or curses' drawing would suffer.
    if (column == C1ControlsColumn) out += "\x1bW\r\x1b[C\x1b[g";
    const int cells = column > 1 ? std::min(column - 1, MostCells) : MostCells;
    out += '\r';
    out.append(static_cast<size_t>(cells), ' ');
    out += '\r';
    return out;
}

GlyphAnswer AskTerminalForUtf8(int fdIn, int fdOut, int waitMs) {
    termios saved{};
    const bool modes = ::tcgetattr(fdIn, &saved) == 0;
    if (modes) {
        // The report is read as it comes and never echoed.
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        quiet.c_cc[VMIN] = 0;
        quiet.c_cc[VTIME] = 0;
        ::tcsetattr(fdIn, TCSANOW, &quiet);
    }
    WriteAll(fdOut, GlyphQuestion);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    std::string reply;
    while (JudgeGlyphReply(reply) == GlyphAnswer::None && reply.size() < MostReply) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fdIn, POLLIN, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || !(p.revents & POLLIN)) break;
        char buffer[64];
        const ssize_t got = ::read(fdIn, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) break;
        reply.append(buffer, static_cast<size_t>(got));
    }
    int column = 0;
    const GlyphAnswer answer = JudgeGlyphReply(reply, &column);
    WriteAll(fdOut, GlyphCleanUp(column));
    if (modes) ::tcsetattr(fdIn, TCSANOW, &saved);
    return answer;
}

std::string GlyphNotice(GlyphAnswer answer) {
    const std::string shown = "shows the PC's block and arrow characters as stand-ins (# * ^ v > <): ";
    if (answer == GlyphAnswer::None)
        return shown + "it did not say where its cursor went, so it cannot be relied on for UTF-8; "
                       "use a UTF-8 terminal, or LANG=C.UTF-8 if it is one";
    return shown + "it did not answer as a UTF-8 terminal; use a UTF-8 terminal, or LANG=C.UTF-8";
}

std::string NoUtf8LocaleNotice() {
    return "shows the PC's block and arrow characters as stand-ins (# * ^ v > <): it answered as a UTF-8 "
           "terminal, but this system has no C.UTF-8 locale; set LANG to a UTF-8 locale it has";
}
