// The PC's character set (code page 437) as the sysop's terminal shows it.
#pragma once
#include <cstdint>
#include <string>

// The Unicode character of a CP437 code as it appears on the PC screen: the
// graphic glyphs of codes 1-31 and 127 included; 0 and 255 show as blanks.
char32_t Cp437ToUnicode(uint8_t code);

// The CP437 code of a Unicode character, or -1 when the PC has none.
int Cp437FromUnicode(char32_t ch);

// The UTF-8 bytes of a character of the PC's set (all in the Basic
// Multilingual Plane), appended.
void AppendUtf8(std::string& out, char32_t ch);

// A plain ASCII stand-in, for terminals that cannot show Unicode.
char Cp437Ascii(uint8_t code);

// For box-drawing codes, the lines that leave the cell, as BoxUp | BoxDown |
// BoxLeft | BoxRight; 0 for every other code.
enum : int { BoxUp = 1, BoxDown = 2, BoxLeft = 4, BoxRight = 8 };
int Cp437BoxArms(uint8_t code);
