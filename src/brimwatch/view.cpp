#include "brimwatch/view.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "console/curseslibrary.h"
#include "console/cursesterminal.h"
#include "os/interactiveshell.h"

namespace brimwatch {

namespace {

class TerminalView : public AttachView {
public:
    TerminalView(CursesTerminal& terminal, std::string hint) : terminal_(terminal), hint_(std::move(hint)) {}

    void Show(const ConsoleModel& model) override {
        WriteHint();
        terminal_.Mirror().Draw(model);
    }
    int KeyHandle() const override { return terminal_.Keys().WaitHandle(); }
    int ReadKey() override { return terminal_.Keys().ReadKey(); }
    void RunShell() override {
        terminal_.Mirror().Suspend();
        // The shell starts on a clear screen, not below what the terminal
        // showed before the watcher took it.
        const char* clear = Curses().tigetstr(const_cast<char*>("clear"));
        if (clear && clear != reinterpret_cast<char*>(-1))
            (void)!::write(terminal_.OutputFd(), clear, std::strlen(clear));
        RunInteractiveShell(terminal_.InputFd(), terminal_.OutputFd());
        terminal_.Mirror().Resume();
    }

private:
    // Written each time into curses' copy of the screen, which sends only
    // what changed: after a resize the row may be new.
    void WriteHint() {
        const int rows = terminal_.Rows();  // also makes this terminal curses' current one
        if (rows <= ConsoleModel::Rows) return;
        const CursesLibrary& c = Curses();
        WINDOW* screen = *c.standardScreen;
        if (c.wmove(screen, ConsoleModel::Rows, 0) == ERR) return;
        // Short of the last column: the corner of a 26-row terminal would scroll.
        const size_t room = static_cast<size_t>(std::max(terminal_.Columns() - 1, 0));
        for (size_t i = 0; i < std::min(hint_.size(), room); ++i)
            c.waddch(screen, static_cast<unsigned char>(hint_[i]));
    }

    CursesTerminal& terminal_;
    std::string hint_;
};

}  // namespace

std::unique_ptr<AttachView> MakeTerminalView(CursesTerminal& terminal, std::string hint) {
    return std::make_unique<TerminalView>(terminal, std::move(hint));
}

}  // namespace brimwatch
