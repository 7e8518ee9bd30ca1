// The sysop console's parts, as the key table and the input loop see them.
#pragma once
#include <cstdint>

// What a sysop key does to the InputLine that read it.
enum class KeyOutcome {
    Continue,  // the input goes on
    EndInput,  // the input returns at once with InputResult as the key left it
};

// Looks the key up in the sysop key table and runs its action. Keys without
// an entry do nothing.
KeyOutcome DispatchSysopKey(int KeyCode);

// The longer actions, one file each.
void SysopShell();          // F5, shell.cpp
void SysopChat();           // F10, chat.cpp
void ToggleLocalDisplay();  // F9, localdisplay.cpp

// Places passed with a DoorFault raised in the door core's input routines.
namespace place {
constexpr int16_t InputLineWrap = 2301;
}
