// The attached node on the watcher's own terminal: the console's curses
// mirror draws the model's 80 x 25 cells, the console's curses keys decode
// the sysop's keys into PC codes, exactly as at the door's own console.
#pragma once
#include <memory>
#include <string>

#include "brimwatch/attach.h"

class CursesTerminal;

namespace brimwatch {

// `hint` stays on row 26 when the terminal has one; rows 1-25 are the
// door's alone.
std::unique_ptr<AttachView> MakeTerminalView(CursesTerminal& terminal, std::string hint);

}  // namespace brimwatch
