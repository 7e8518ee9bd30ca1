// The sysop console's parts, as the key table and the input loop see them.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "console/consolemodel.h"

// What a sysop key does to the InputLine that read it.
enum class KeyOutcome {
    Continue,  // the input goes on
    EndInput,  // the input returns at once with InputResult as the key left it
};

// Looks the key up in the sysop key table and runs its action. Keys without
// an entry do nothing.
KeyOutcome DispatchSysopKey(int KeyCode);

// What the shell and the chat save before they draw over the screen, so the
// interrupted input carries on where it was: the local screen, the cursor and
// InputResult. Resume redraws the screen on both sides and puts them back.
class InterruptedInput {
public:
    InterruptedInput();
    void Resume() const;

private:
    std::array<uint16_t, ConsoleModel::CellCount> screen_{};
    int16_t row_, column_;
    std::string input_;
};

// The longer actions, one file each.
void SysopShell();          // F5, shell.cpp
void SysopChat();           // F10, chat.cpp
void ToggleLocalDisplay();  // F9, localdisplay.cpp

// Places passed with a DoorFault raised in the door core's input routines.
namespace place {
constexpr int16_t InputLineWrap = 2301;
}
