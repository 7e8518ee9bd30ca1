// Text for the sysop's screen alone, as the start-up and error screens write
// it: nothing of it goes to the caller, and it appears whether or not the
// local display is switched on.
#pragma once
#include <cstdint>
#include <string>

namespace localscreen {

// Clears the text area in white on black and homes the cursor.
void Clear();
// Writes the text at row, column in the attribute; the cursor ends after it.
void PrintAt(int Row, int Column, const std::string& Text, uint8_t Attribute);
// Writes the text at the cursor and ends the line.
void PrintLine(const std::string& Text);
// The large "ERROR!" in blinking bright white on red, rows 8-15 from column 20.
void ErrorBanner();

}  // namespace localscreen

// Ends the program after the door is done: the serial line is closed (never
// hung up) once it has taken the last bytes, waiting at most two seconds
// and not at all after a stop signal or a hang-up; the sysop's screen
// brought up to date and the sysop's terminal
// given back, then DoorExit{0} unwinds to main. A non-empty note is told on
// the standard error stream once the terminal is back.
[[noreturn]] void EndDoorProgram(const std::string& Note = "");
