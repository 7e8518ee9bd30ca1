// The local console device ("CONS:"): bytes written here go through the
// console model's ANSI interpreter over the whole 25-row screen, as the PC's
// console driver knows nothing of the text window that NewLines scrolls.
#pragma once
#include <string_view>

void WriteConsoleDevice(std::string_view bytes);
