#pragma once
#include <cstdint>
// Buffers hold 2000 cells: character low byte, attribute high byte.
void ScrSave(uint16_t* Buffer, int Page, int Fast);
void RestoreScreen(const uint16_t* Buffer);
