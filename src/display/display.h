// Colour text to the caller and the sysop's screen, with in-text colour codes.
#pragma once
#include <string>

void DisplayText(std::string& Text, int Fore, int Back, int Blink, int Beep, int Row, int Column,
                 int NewLine, int Centre, int CaseMode, int UseCodes);
// For literal texts: the conversion of CaseMode is made on a copy.
void DisplayText(const char* Text, int Fore, int Back, int Blink, int Beep, int Row, int Column,
                 int NewLine, int Centre, int CaseMode, int UseCodes);

void AnsiColour(int Fore, int Back, std::string& ForePart, std::string& BackPart);
// ESC + fore part + back part; the blinking form when blink is nonzero.
std::string ColourSequence(int Fore, int Back, int Blink);

// Whether the sysop's screen model is written: the local display is on, or
// watchers may look at the model at any time (whatever F9 or the drop file
// says of the local display).
bool LocalScreenShown();

void ClearScreen(int& Back);
void ClearScreen(int&& Back);
void NewLines(int Count);
