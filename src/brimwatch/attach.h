// Attached to one node: the door's screen kept in a console model and shown
// on the watcher's terminal, the sysop's keys sent back, the shell run when
// the door asks. The conversation is apart from the terminal (AttachView),
// so it runs against a fake view too.
#pragma once
#include <chrono>
#include <string>

#include "console/consolemodel.h"
#include "watch/protocol.h"

namespace brimwatch {

inline constexpr int DetachKey = 29;  // Ctrl-]

// Where the attached node is shown and where the sysop's keys come from.
class AttachView {
public:
    virtual ~AttachView() = default;
    // The model changed (or may have): bring the terminal up to it.
    virtual void Show(const ConsoleModel& model) = 0;
    // Readable when keys are waiting; ReadKey gives them, 0 when no more.
    virtual int KeyHandle() const = 0;
    virtual int ReadKey() = 0;
    // The door's F5: the sysop's shell here, the terminal given to it and
    // taken back.
    virtual void RunShell() = 0;
};

struct Outcome {
    enum Kind {
        Attached,  // the greeting went well (Greet only)
        Detached,  // Ctrl-]
        Ended,     // the door said Bye or closed the connection
        Refused,   // Bye before Welcome
        Broken,    // a frame that is not of the protocol
        Stopped,   // a stop signal, or the terminal went away
    } kind;
    std::string text;  // what to tell the sysop (CP437, printable)
};

class AttachSession {
public:
    // `fd`: the node's socket, the Attach greeting sent; owned from here.
    AttachSession(int fd, int node);
    ~AttachSession();
    AttachSession(const AttachSession&) = delete;
    AttachSession& operator=(const AttachSession&) = delete;

    // Waits for the door's answer to the greeting: Attached on Welcome,
    // else why not. A Screen that came with the Welcome is kept for Run.
    Outcome Greet();
    // Until the sysop detaches, the door ends or something breaks.
    Outcome Run(AttachView& view);

    const ConsoleModel& Model() const { return model_; }

private:
    enum class Read { Some, Nothing, Closed, Failed };
    Read ReadSocket();
    // The frames held, taken in order; an outcome when one ends the session.
    bool TakeFrames(AttachView& view, Outcome& outcome);
    void QueueFrame(const std::string& frame) { outbox_ += frame; }
    // Sends what it can without waiting; false when the door has gone.
    bool FlushOutbox();
    std::string Node() const { return "node " + std::to_string(node_); }

    int fd_;
    int node_;
    watch::FrameReader reader_;
    ConsoleModel model_;
    std::string outbox_;
    std::string lastError_;
    // After F5 the keys typed next are the shell's: they stay unread on the
    // terminal until the door asks for the shell, or a moment has passed
    // (another watcher's shell or chat: the door ignored the F5).
    std::chrono::steady_clock::time_point keysHeldUntil_{};
};

// `brimwatch NODE`: the exit status. With a `reportFd` (>= 0) every
// reason it cannot attach is also written there, a line each, and the
// descriptor is closed once the terminal is open, before the greeting: the
// door that started it waits for that before it answers.
int AttachToNode(const std::string& dir, int node, int reportFd = -1);

}  // namespace brimwatch
