// Shows the console model on the sysop's real terminal.
#pragma once
class ConsoleModel;

class ConsoleMirror {
public:
    virtual ~ConsoleMirror() = default;
    // Draws what changed since the last call.
    virtual void Draw(const ConsoleModel& model) = 0;
    // Gives the terminal back in its normal mode (for the sysop's shell), and
    // takes it again with a full redraw.
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
};
