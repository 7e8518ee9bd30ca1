/*
 * Asks the nodes in a run directory for their status and shows the answers as a table, printed
 * once or redrawn on a followed page. QueryNodes opens the sockets, waits on them together until
 * one shared deadline and returns a status for each node that is not ending. ListLines makes text
 * of those, and PrintList and FollowList both get their lines through CurrentLines, so the two
 * show the same table. Trouble with one node becomes a line in the table; trouble with the
 * directory is reported apart from it.
 */
#include "brimwatch/list.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "brimwatch/node.h"
#include "brimwatch/text.h"
#include "console/consolemodel.h"
#include "console/cursesterminal.h"
#include "os/stopsignal.h"
#include "watch/rundir.h"

namespace brimwatch {

namespace {

using Clock = std::chrono::steady_clock;

// The enum has no default case, so compilers that check switches can point out a kind added later.
// A value outside the enum gives "?".
const char* LineName(watch::LineKind line) {
    switch (line) {
        case watch::LineKind::Local: return "local";
        case watch::LineKind::Stdio: return "stdio";
        case watch::LineKind::Socket: return "socket";
        case watch::LineKind::Serial: return "serial";
    }
    return "?";
}

const char* CharsetName(watch::Charset charset) {
    return charset == watch::Charset::Utf8 ? "UTF-8" : "CP437";
}

// Counts bytes and never shortens, so a longer text pushes the columns after it to the right.
std::string Padded(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// One node being asked.
struct Asking {
    // An index and not a pointer, because `answers` still grows while nodes are being opened and
    // may move its elements.
    size_t index;  // into the answers
    int fd;
    watch::FrameReader reader;
    bool done = false;
    bool leaveOut = false;  // closed without a word: ending
};

// Takes what the node sent; true when the asking is over.
bool TakeAnswer(Asking& a, NodeStatus& status) {
    // Reads once per call. The reader keeps a partial frame between calls, so an answer split over
    // two reads is completed on the second.
    char buffer[16384];
    const ssize_t n = ::recv(a.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return false;
        // A reset skips this branch and, with n still -1, is treated below like a plain close.
        if (errno != ECONNRESET) {
            status.problem = std::strerror(errno);
            return true;
        }
    }
    // Closed unasked, or reset with the greeting unread: an ending door.
    if (n <= 0) {
        a.leaveOut = true;
        return true;
    }
    a.reader.Feed(std::string_view(buffer, static_cast<size_t>(n)));
    const auto frame = a.reader.Next();
    if (!frame) {
        // No frame yet and nothing wrong means the rest is still to come, so the node stays in the
        // poll set.
        if (!a.reader.Broken()) return false;
        status.problem = "sent a malformed answer";
        return true;
    }
    // The first frame settles the matter: Info fills the status, Bye gives its text as the
    // problem, and other types count as malformed.
    if (frame->type == watch::Type::Info) {
        status.info = watch::DecodeInfo(frame->payload);
        if (!status.info) status.problem = "sent a malformed answer";
    } else if (frame->type == watch::Type::Bye) {
        status.problem = frame->payload;
    } else {
        status.problem = "sent a malformed answer";
    }
    return true;
}

}  // namespace

// All sockets are opened before the wait begins, so several silent nodes share one `timeoutMs`
// instead of costing that much each.
std::vector<NodeStatus> QueryNodes(const std::string& dir, int timeoutMs) {
    std::vector<NodeStatus> answers;
    std::vector<Asking> asking;
    for (const int node : watch::NodesIn(dir)) {
        std::string why;
        bool gone = false;
        const int fd = OpenNode(dir, node, watch::Mode::Info, why, &gone);
        if (fd < 0) {
            // A node reported as gone gets no line at all; other failures to open are listed with
            // their reason.
            if (!gone) answers.push_back({node, std::nullopt, why});
            continue;
        }
        answers.push_back({node, std::nullopt, ""});
        asking.push_back({answers.size() - 1, fd, {}});
    }

    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<pollfd> fds;
    // Pointers into `asking` are fine here, as it no longer grows once the polling starts.
    std::vector<Asking*> polled;
    for (;;) {
        fds.clear();
        polled.clear();
        for (Asking& a : asking) {
            if (a.done) continue;
            fds.push_back({a.fd, POLLIN, 0});
            polled.push_back(&a);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (fds.empty() || left.count() <= 0) break;
        // The remaining time was rounded down to whole milliseconds; the extra 1 keeps the last
        // fraction from becoming a run of zero waits.
        const int n = stopsignal::Poll(fds.data(), fds.size(), static_cast<int>(left.count()) + 1);
        if (n < 0) {
            // An interrupted wait is resumed unless a stop was requested. Leaving early is no
            // error: nodes still pending are marked "no answer" below.
            if (errno == EINTR && !stopsignal::Requested()) continue;
            break;
        }
        for (size_t i = 0; i < fds.size(); ++i)
            if (fds[i].revents != 0 && TakeAnswer(*polled[i], answers[polled[i]->index]))
                polled[i]->done = true;
    }

    // Ending doors are marked first and dropped afterwards, since erasing from `answers` here
    // would shift the indexes that the other entries hold.
    std::vector<bool> leaveOut(answers.size(), false);
    for (Asking& a : asking) {
        ::close(a.fd);
        if (!a.done) answers[a.index].problem = "no answer";
        leaveOut[a.index] = a.leaveOut;
    }
    // Keeps the order in which NodesIn gave the nodes, whichever of them answered first.
    std::vector<NodeStatus> kept;
    for (size_t i = 0; i < answers.size(); ++i)
        if (!leaveOut[i]) kept.push_back(std::move(answers[i]));
    return kept;
}

// The widths and two-space gaps have to match FormatLine, or headings and values drift apart.
// Apart from the name a row takes 58 columns: 44 for the seven other fields and 14 for the gaps.
std::string FormatHeading(size_t nameWidth) {
    char line[256];
    std::snprintf(line, sizeof line, "%4s  %s  %-6s  %-7s  %9s  %7s  %5s  %6s", "NODE",
                  Padded("CALLER", nameWidth).c_str(), "LINE", "CHARSET", "QUESTION", "SCORE", "LEFT",
                  "IDLE");
    return line;
}

// A node without info gets its number and the problem in brackets, ignoring the columns. Otherwise
// question 3 of 15 with 42 minutes left and 75 seconds idle shows as "3/15", "42m" and "75s".
std::string FormatLine(const NodeStatus& status, size_t nameWidth) {
    char line[512];
    if (!status.info) {
        std::snprintf(line, sizeof line, "%4d  (%s)", status.node, Printable(status.problem).c_str());
        return line;
    }
    const watch::NodeInfo& info = *status.info;
    const std::string question = std::to_string(info.question) + "/" + std::to_string(info.questions);
    const std::string left = std::to_string(info.minutesLeft) + "m";
    const std::string idle = std::to_string(info.secondsSinceKey) + "s";
    std::snprintf(line, sizeof line, "%4d  %s  %-6s  %-7s  %9s  %7ld  %5s  %6s", status.node,
                  Padded(Printable(info.name), nameWidth).c_str(), LineName(info.line),
                  CharsetName(info.charset), question.c_str(), static_cast<long>(info.score), left.c_str(),
                  idle.c_str());
    return line;
}

std::vector<std::string> ListLines(const std::vector<NodeStatus>& nodes) {
    if (nodes.empty()) return {"no live nodes"};
    size_t width = MinNameWidth;
    // The name column starts at MinNameWidth and grows to the longest name, each counted at no
    // more than MaxNameBytes. Nodes that gave only a problem have no say in it.
    for (const NodeStatus& s : nodes)
        if (s.info) width = std::max(width, std::min(s.info->name.size(), watch::MaxNameBytes));
    std::vector<std::string> lines{FormatHeading(width)};
    for (const NodeStatus& s : nodes) lines.push_back(FormatLine(s, width));
    return lines;
}

namespace {

// The run directory as the list sees it: missing means no node has run
// yet; one it may not trust is named as the problem.
bool ListableDirectory(const std::string& dir, bool& missing, std::string& why) {
    struct stat st;
    // lstat does not follow links, so a dangling symlink is not "missing" and goes on to the
    // directory check. The same holds for errors other than ENOENT.
    missing = ::lstat(dir.c_str(), &st) != 0 && errno == ENOENT;
    return missing || RunDirectoryUsable(dir, why);
}

// An unusable directory gives no lines and sets `problem`; a missing one gives the ordinary "no
// live nodes" line.
std::vector<std::string> CurrentLines(const std::string& dir, int timeoutMs, std::string* problem) {
    bool missing = false;
    std::string why;
    if (!ListableDirectory(dir, missing, why)) {
        if (problem) *problem = why;
        return {};
    }
    if (missing) return ListLines({});
    return ListLines(QueryNodes(dir, timeoutMs));
}

constexpr int ListTimeoutMs = 2000;
constexpr int FollowPeriodMs = 1000;
constexpr int CtrlC = 3;

}  // namespace

void FillFollowPage(ConsoleModel& page, const std::vector<std::string>& lines) {
    // The page is reused from round to round, so it is wiped first; otherwise rows of nodes that
    // have left would remain.
    for (int row = 1; row <= ConsoleModel::Rows; ++row)
        for (int column = 1; column <= ConsoleModel::Columns; ++column) page.PutCell(row, column, ' ', 0x07);
    const int room = ConsoleModel::Rows - 1;
    const auto put = [&](int row, const std::string& text, uint8_t attr) {
        // Writes the full width of the row, so the attribute reaches the right edge; text beyond
        // the last column is cut.
        for (int column = 1; column <= ConsoleModel::Columns; ++column) {
            const size_t at = static_cast<size_t>(column - 1);
            page.PutCell(row, column, at < text.size() ? static_cast<uint8_t>(text[at]) : ' ', attr);
        }
    };
    const size_t total = lines.size();
    for (size_t i = 0; i < total && static_cast<int>(i) < room; ++i) {
        // The last free row holds a node only if everything fits. With 25 rows, `room` is 24: 30
        // lines show the first 23, then "7 nodes not shown", while exactly 24 lines all appear.
        if (static_cast<int>(i) == room - 1 && total > static_cast<size_t>(room)) {
            put(room, "  (" + std::to_string(total - i) + " nodes not shown)", 0x07);
            break;
        }
        // The first of several lines is the heading and gets its own attribute; a lone line is a
        // message and does not.
        put(static_cast<int>(i) + 1, Printable(lines[i]), i == 0 && total > 1 ? 0x0F : 0x07);
    }
    put(ConsoleModel::Rows, " brimwatch: the live nodes, every second. q or Ctrl-C ends.", 0x70);
    page.GotoXY(ConsoleModel::Rows, 1);
    page.SetCursorVisible(false);
}

int PrintList(const std::string& dir) {
    std::string problem;
    const std::vector<std::string> lines = CurrentLines(dir, ListTimeoutMs, &problem);
    // Only a directory problem makes the exit status 1. Nodes that failed to answer are part of
    // the list and leave it at 0.
    if (!problem.empty()) {
        std::fprintf(stderr, "brimwatch: %s\n", ForTerminal(problem, LocaleIsUtf8()).c_str());
        return 1;
    }
    const bool utf8 = LocaleIsUtf8();
    for (const std::string& line : lines) std::printf("%s\n", ForTerminal(line, utf8).c_str());
    return 0;
}

int FollowList(const std::string& dir) {
    bool missing = false;
    std::string why;
    // Checked before curses starts, so the reason goes to an ordinary terminal. A missing
    // directory is accepted, and nodes may appear later.
    if (!ListableDirectory(dir, missing, why)) {
        std::fprintf(stderr, "brimwatch: %s\n", ForTerminal(why, LocaleIsUtf8()).c_str());
        return 1;
    }
    stopsignal::Catch();
    stopsignal::RememberTerminal(0);
    std::unique_ptr<CursesTerminal> terminal = OpenSysopTerminal(0, 1, &why);
    if (!terminal) {
        std::fprintf(stderr, "brimwatch: --follow needs a terminal: %s\n", why.c_str());
        return 1;
    }
    ConsoleModel page;
    bool quit = false;
    while (!quit && !stopsignal::Requested()) {
        // Taken before the nodes are asked, so the asking counts towards the period: 300 ms spent
        // there leaves about 700 ms for the keys.
        const auto next = Clock::now() + std::chrono::milliseconds(FollowPeriodMs);
        std::string problem;
        std::vector<std::string> lines = CurrentLines(dir, FollowPeriodMs, &problem);
        // A directory that becomes unusable while following replaces the page with the reason, and
        // the next round tries again.
        if (!problem.empty()) lines = {problem};
        FillFollowPage(page, lines);
        terminal->Mirror().Draw(page);
        // Keys until the next round; nothing is asked of the nodes meanwhile.
        while (!quit && !stopsignal::Requested()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
            if (left.count() <= 0) break;
            pollfd keys{terminal->Keys().WaitHandle(), POLLIN, 0};
            const int n = stopsignal::Poll(&keys, 1, static_cast<int>(left.count()) + 1);
            // A vanished terminal ends the loop as q does, with exit status 0.
            if (n > 0 && (keys.revents & (POLLHUP | POLLERR | POLLNVAL))) quit = true;
            if (n != 0) {
                // A resize arrives as a signal that ends the wait.
                while (const int key = terminal->Keys().ReadKey())
                    if (key == 'q' || key == 'Q' || key == CtrlC) quit = true;
                // Draws the same page again, as a resize may have changed what the terminal shows.
                terminal->Mirror().Draw(page);
            }
        }
    }
    // Copied before the terminal is destroyed and printed after, when stderr no longer writes into
    // the curses screen.
    const std::string glyphs = terminal->GlyphNotice();
    terminal.reset();
    if (!glyphs.empty())
        std::fprintf(stderr, "brimwatch: %s\n", ForTerminal("this terminal " + glyphs, LocaleIsUtf8()).c_str());
    return 0;
}

}  // namespace brimwatch
