/*
 * Runs one watcher's connection to a door's node, from opening the socket to the exit status.
 * Bytes from the socket go through the frame reader into the console model, which the view then
 * draws; keys go the other way, encoded into an outbox that is sent as the socket accepts it.
 * Greet has to succeed before Run, and both take frames from the same reader, so nothing that
 * arrives behind the Welcome is lost. AttachToNode wraps this with the terminal, whose opening
 * comes before or after the greeting depending on whether a report descriptor was given.
 */
#include "brimwatch/attach.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "brimwatch/node.h"
#include "brimwatch/screen.h"
#include "brimwatch/text.h"
#include "brimwatch/view.h"
#include "console/cursesterminal.h"
#include "os/stopsignal.h"

namespace brimwatch {

namespace {

// A door that stops reading gets no more keys than this held for it; the
// sysop can still detach.
constexpr size_t MaxOutbox = 64 * 1024;
// Read at most this much between two looks at the keyboard.
constexpr size_t MaxReadPerPass = 256 * 1024;
constexpr int ShellKey = 0x3F00;  // F5
constexpr auto ShellAnswerWait = std::chrono::milliseconds(1500);

}  // namespace

AttachSession::AttachSession(int fd, int node) : fd_(fd), node_(node) {}

AttachSession::~AttachSession() {
    if (fd_ >= 0) ::close(fd_);
}

// Feeds the reader until the socket is empty, closed or failing, or the pass limit is reached. The
// limit is tested before each recv, so a pass may exceed it by less than one buffer.
AttachSession::Read AttachSession::ReadSocket() {
    char buffer[65536];
    size_t taken = 0;
    while (taken < MaxReadPerPass) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            if (taken > 0) break;  // the frames read come first
            lastError_ = std::strerror(errno);
            return Read::Failed;
        }
        if (n == 0) {
            // Data followed by a close counts as Some, so the frames are handled first; the next
            // call meets the end again and returns Closed.
            if (taken > 0) break;
            return Read::Closed;
        }
        taken += static_cast<size_t>(n);
        reader_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
    }
    return taken > 0 ? Read::Some : Read::Nothing;
}

// A full socket buffer counts as success: the unsent rest stays in the outbox and Run waits for
// POLLOUT. MSG_NOSIGNAL turns writing to a closed peer into an error return instead of SIGPIPE.
bool AttachSession::FlushOutbox() {
    while (!outbox_.empty()) {
        const ssize_t n = ::send(fd_, outbox_.data(), outbox_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        outbox_.erase(0, static_cast<size_t>(n));
    }
    return true;
}

Outcome AttachSession::Greet() {
    for (;;) {
        // Looks at buffered frames before waiting, since one read may complete the answer. Just
        // one frame is taken; whatever follows the Welcome stays in the reader.
        if (const auto frame = reader_.Next()) {
            if (frame->type == watch::Type::Bye)
                return {Outcome::Refused, frame->payload.empty() ? Node() + " refused the watcher"
                                                                 : Printable(frame->payload)};
            if (frame->type != watch::Type::Welcome)
                return {Outcome::Broken, Node() + " answered with something that is not a greeting"};
            const auto welcome = watch::DecodeWelcome(frame->payload);
            if (!welcome) return {Outcome::Broken, Node() + " sent a malformed greeting"};
            if (welcome->version != watch::Version)
                return {Outcome::Broken, Node() + " speaks protocol version " + std::to_string(welcome->version) +
                                             ", this brimwatch " + std::to_string(watch::Version)};
            return {Outcome::Attached, ""};
        }
        if (reader_.Broken()) return {Outcome::Broken, Node() + " sent a frame too long for the protocol"};
        if (stopsignal::Requested()) return {Outcome::Stopped, "stopped before " + Node() + " answered"};
        pollfd p{fd_, POLLIN, 0};
        // There is no time limit here. An interrupted wait goes round again, past the stop check
        // above.
        if (stopsignal::Poll(&p, 1, -1) < 0) {
            if (errno == EINTR) continue;
            return {Outcome::Broken, std::strerror(errno)};
        }
        switch (ReadSocket()) {
            case Read::Closed: return {Outcome::Refused, Node() + " closed the connection without an answer"};
            case Read::Failed: return {Outcome::Refused, Node() + ": " + lastError_};
            // Some and Nothing both go back to the reader, as a read may have brought only part of
            // a frame.
            default: break;
        }
    }
}

// Returns true when `outcome` is set and the session is over. Screens only change the model, so
// several in one read cost a single redraw by Run.
bool AttachSession::TakeFrames(AttachView& view, Outcome& outcome) {
    while (const auto frame = reader_.Next()) {
        switch (frame->type) {
            case watch::Type::Screen: {
                const auto image = watch::DecodeScreen(frame->payload);
                if (!image) {
                    outcome = {Outcome::Broken, Node() + " sent a malformed screen"};
                    return true;
                }
                ApplyScreen(*image, model_);
                break;
            }
            case watch::Type::Shell:
                if (!frame->payload.empty()) {
                    outcome = {Outcome::Broken, Node() + " sent a malformed shell request"};
                    return true;
                }
                // Screens taken earlier in this batch are not drawn yet; they have to be shown
                // before the shell gets the terminal.
                view.Show(model_);
                // The shell request has come, so the key hold that F5 began has served its purpose
                // and keys are read again afterwards.
                keysHeldUntil_ = {};
                view.RunShell();
                // Queued only after RunShell returns, and sent at once so the answer does not wait
                // for the next pass of Run.
                QueueFrame(watch::Frame(watch::Type::ShellDone));
                if (!FlushOutbox()) {
                    outcome = {Outcome::Ended, Node() + " ended"};
                    return true;
                }
                break;
            case watch::Type::Bye:
                // The door's last screen (its farewell, "Carrier lost") often
                // comes in the same read: shown before the watcher ends.
                view.Show(model_);
                outcome = {Outcome::Ended, frame->payload.empty() ? Node() + " ended" : Printable(frame->payload)};
                return true;
            default: {
                char type[8];
                std::snprintf(type, sizeof type, "0x%02x", static_cast<unsigned>(frame->type));
                outcome = {Outcome::Broken, Node() + " sent a frame of unknown type " + type};
                return true;
            }
        }
    }
    // Tested after the loop, so complete frames ahead of the overlong one are still acted on.
    if (reader_.Broken()) {
        outcome = {Outcome::Broken, Node() + " sent a frame longer than " + std::to_string(watch::MaxPayload) +
                                        " bytes"};
        return true;
    }
    return false;
}

Outcome AttachSession::Run(AttachView& view) {
    Outcome outcome{Outcome::Ended, ""};
    // Frames that came with the Welcome are already in the reader, where poll cannot see them;
    // without this they would wait for the next bytes from the door.
    if (TakeFrames(view, outcome)) return outcome;
    view.Show(model_);
    for (;;) {
        if (stopsignal::Requested()) return {Outcome::Stopped, "stopped; " + Node() + " goes on"};
        const auto now = std::chrono::steady_clock::now();
        const bool keysHeld = now < keysHeldUntil_;
        // POLLOUT is asked for only with something to send; an idle socket is nearly always
        // writable and would make the loop spin.
        pollfd fds[2] = {{fd_, static_cast<short>(POLLIN | (outbox_.empty() ? 0 : POLLOUT)), 0},
                         {view.KeyHandle(), POLLIN, 0}};
        // The cast rounds down, so 0.4 ms left would become a zero wait and a busy loop; adding 1
        // sleeps just past the moment instead.
        const int wait = keysHeld ? static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                         keysHeldUntil_ - now).count()) + 1
                                  : -1;
        // While keys are held only the socket is polled. The terminal's revents then keeps its
        // initial 0, so the hangup test below does not fire.
        const int n = stopsignal::Poll(fds, keysHeld ? 1 : 2, wait);
        if (n < 0 && errno != EINTR) return {Outcome::Broken, std::strerror(errno)};
        if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))
            return {Outcome::Stopped, "the terminal went away; " + Node() + " goes on"};
        // A signal (a resize among them) ends the wait: the keys are read
        // then too, which is where curses takes the new size.
        if (!keysHeld && (n < 0 || fds[1].revents)) {
            while (const int key = view.ReadKey()) {
                // Checked before the outbox limit, so detaching works even when the door reads
                // nothing. Keys queued earlier get one last attempt at sending.
                if (key == DetachKey) {
                    FlushOutbox();
                    return {Outcome::Detached, "detached from " + Node()};
                }
                // At the limit further keys are dropped, not kept for later.
                if (outbox_.size() < MaxOutbox) QueueFrame(watch::EncodeKey(key));
                if (key == ShellKey) {
                    keysHeldUntil_ = std::chrono::steady_clock::now() + ShellAnswerWait;
                    // Leaves the remaining keys unread on the terminal, where the shell can pick
                    // them up.
                    break;
                }
            }
        }
        if (!FlushOutbox()) return {Outcome::Ended, Node() + " ended"};
        if (n > 0 && fds[0].revents) {
            switch (ReadSocket()) {
                case Read::Closed: return {Outcome::Ended, Node() + " ended"};
                case Read::Failed: return {Outcome::Ended, Node() + " ended (" + lastError_ + ")"};
                case Read::Some:
                    if (TakeFrames(view, outcome)) return outcome;
                    break;
                case Read::Nothing: break;
            }
        }
        // Runs on every pass, also after a bare signal, so a resized terminal is redrawn without
        // news from the door.
        view.Show(model_);
    }
}

// With a report descriptor the terminal is opened first and the greeting awaited after; without
// one the greeting comes first, so a refusal is printed on an untouched terminal.
int AttachToNode(const std::string& dir, int node, int reportFd) {
    // Not the shell's to inherit.
    if (reportFd >= 0 && ::fcntl(reportFd, F_SETFD, FD_CLOEXEC) != 0) reportFd = -1;
    const bool utf8 = LocaleIsUtf8();
    const auto say = [utf8](std::FILE* to, const std::string& text) {
        std::fprintf(to, "brimwatch: %s\n", ForTerminal(text, utf8).c_str());
        std::fflush(to);
    };
    // Returns 1 so that callers can write `return fail(...)`. The copy for the report descriptor
    // is converted without UTF-8, whatever the locale.
    const auto fail = [&](const std::string& text) {
        say(stderr, text);
        if (reportFd >= 0) {
            const std::string line = ForTerminal(text, false) + "\n";
            (void)!::write(reportFd, line.data(), line.size());
        }
        return 1;
    };
    // Closing gives the reader at the other end its end-of-file. The -1 switches off later writes
    // through `fail`.
    const auto report = [&reportFd] {
        if (reportFd >= 0) ::close(reportFd);
        reportFd = -1;
    };
    std::string why;
    if (!RunDirectoryUsable(dir, why)) return fail(why);
    stopsignal::Catch();
    stopsignal::RememberTerminal(0);
    const int fd = OpenNode(dir, node, watch::Mode::Attach, why);
    if (fd < 0) return fail(why);
    AttachSession session(fd, node);

    const std::string hint = "node " + std::to_string(node) + ", Ctrl-] detaches";
    std::unique_ptr<CursesTerminal> terminal;
    std::string glyphs;  // said once the terminal is given back
    const auto openTerminal = [&] {
        say(stdout, hint);
        terminal = OpenSysopTerminal(0, 1, &why);
        if (terminal && !terminal->GlyphNotice().empty()) glyphs = "this terminal " + terminal->GlyphNotice();
        return terminal != nullptr;
    };
    // Works without an open terminal too. The notice is printed after the reset, when curses no
    // longer owns the screen, and cleared so it appears once.
    const auto giveBack = [&] {
        terminal.reset();
        if (!glyphs.empty()) say(stderr, glyphs);
        glyphs.clear();
    };
    // The door that started this one answers nobody until it hears how the
    // terminal went, so that comes before the greeting then.
    if (reportFd >= 0 && !openTerminal())
        return fail("node " + std::to_string(node) + " cannot be shown here: " + why);
    if (reportFd >= 0 && (terminal->Rows() < ConsoleModel::Rows || terminal->Columns() < ConsoleModel::Columns)) {
        // Shown all the same; the door logs it for the sysop.
        const std::string line = "the terminal is " + std::to_string(terminal->Columns()) + " x " +
                                 std::to_string(terminal->Rows()) +
                                 "; the door's screen needs 80 x 25, rows past its end are not shown\n";
        (void)!::write(reportFd, line.data(), line.size());
    }
    if (reportFd >= 0 && !glyphs.empty()) {
        const std::string line = ForTerminal(glyphs, false) + "\n";
        (void)!::write(reportFd, line.data(), line.size());
    }
    report();
    const Outcome greeting = session.Greet();
    if (greeting.kind != Outcome::Attached) {
        giveBack();
        say(stderr, greeting.text);
        return 1;
    }
    // Still unopened only when no report descriptor was in use.
    if (!terminal && !openTerminal()) {
        say(stderr, "node " + std::to_string(node) + " cannot be shown here: " + why);
        return 1;
    }
    Outcome end{Outcome::Stopped, ""};
    {
        // The view refers to the terminal, so this scope destroys it before giveBack destroys the
        // terminal.
        const std::unique_ptr<AttachView> view = MakeTerminalView(*terminal, "brimwatch: " + hint);
        end = session.Run(*view);
    }
    giveBack();  // the terminal as it was, before anything is said
    // Detaching and the door ending are normal and exit with 0; Broken and Stopped go to stderr
    // with 1.
    switch (end.kind) {
        case Outcome::Detached:
        case Outcome::Ended: say(stdout, end.text); return 0;
        default: say(stderr, end.text); return 1;
    }
}

}  // namespace brimwatch
