// A stock client program (Debian's telnet) run as the caller inside a
// detached tmux session on its own server socket: keys go in through
// send-keys, the screen comes out through capture-pane. tmux is the
// caller's terminal here, so what the pane shows is what a caller sees.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace e2e {

// True when the program is found on PATH.
bool ProgramOnPath(const std::string& name);

class TmuxPane {
public:
    // Starts `command` (words for /bin/sh) in a pane of columns x rows. The
    // pane stays after the command ends, so its last screen can be read.
    TmuxPane(const std::string& command, int columns = 80, int rows = 25);
    ~TmuxPane();  // the session's server is killed
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    // The pane's rows as text, trailing blanks cut (row 1 first).
    std::vector<std::string> Rows() const;
    // Row (1-based) of the last capture; empty past the end.
    std::string Row(int row) const;
    // The cursor's row and column (1-based).
    std::pair<int, int> Cursor() const;
    // Keys typed literally (each byte as it is), or one named key (Enter).
    void Type(const std::string& text);
    void Key(const std::string& name);
    // Captures until done() holds for a capture or the deadline passes.
    bool WaitFor(const std::function<bool(const TmuxPane&)>& done, int timeoutMs = 10000);
    bool WaitForText(const std::string& text, int timeoutMs = 10000);
    // The whole pane, for failure messages.
    std::string Dump() const;
    // True while the pane's command runs.
    bool CommandRunning() const;

private:
    std::string Run(const std::vector<std::string>& args) const;
    void Capture();

    std::string socket_;
    std::vector<std::string> rows_;
    std::pair<int, int> cursor_{0, 0};
};

}  // namespace e2e
