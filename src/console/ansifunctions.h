// The console's escape sequences: one function per CSI final character,
// found through a table. Adding a sequence is one function and one row.
#pragma once
#include "console/ansiparser.h"

class ConsoleModel;

using AnsiFunction = void (*)(ConsoleModel& console, const CsiParams& params);

// The function for ESC [ ... `final`, or null when the console ignores it.
AnsiFunction FindAnsiFunction(char final);

// PC colour number (0 black, 1 blue, ... 7 white) of ANSI colour 0-7
// (0 black, 1 red, ... 7 white).
int PcColourOfAnsi(int ansi);
