// After the configuration is written: the door's own check of the door
// directory (brimval --check brimval.cfg), run from the brimval beside
// this program, its lines on this terminal.
#pragma once
#include <string>

namespace installer {

// The brimval beside the program at `self` (/proc/self/exe's target).
std::string DoorProgramBeside(const std::string& self);

// Runs the check in the current directory on standard output and waits for
// it; says so in one line when there is no brimval to run. Its status
// changes nothing of the installer's.
void ShowCheck();

}  // namespace installer
