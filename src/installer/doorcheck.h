// After the configuration is written: the door's own check of the door
// directory (brimval --check brimval.cfg), run from the brimval beside this
// program, and its lines fitted below the installer's closing lines.
#pragma once
#include <string>
#include <vector>

namespace installer {

// The brimval beside the program at `self` (/proc/self/exe's target).
std::string DoorProgramBeside(const std::string& self);

// What the check printed, line by line, and its exit status (-1 when it
// did not run: then the one line says why).
struct CheckResult {
    int status = -1;
    std::vector<std::string> lines;
};
// Runs the check in the current directory and waits for it. No shell: the
// program and its arguments go to exec as they are.
CheckResult RunDoorCheck();

// The lines as they fit in `rows` rows of `width` columns, a line longer
// than the width going on in the rows below it. When they do not all fit,
// the first ones that do, then how many were left out and how to read
// them, then the last line (the check's verdict).
std::vector<std::string> FitLines(const std::vector<std::string>& lines, int rows, int width);

}  // namespace installer
