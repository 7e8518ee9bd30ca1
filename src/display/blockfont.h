// The PC's 8 x 8 character font for codes 0-127, as BlockText draws it:
// eight rows per character, the highest bit leftmost.
#pragma once
#include <array>
#include <cstdint>

constexpr int BLOCK_FONT_CHARS = 128;
extern const std::array<std::array<uint8_t, 8>, BLOCK_FONT_CHARS> BLOCK_FONT;
