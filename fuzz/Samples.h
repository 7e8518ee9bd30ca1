// Good files and callers the fuzz targets build on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/questions.h"

namespace fuzz {

// A whole 52-line DOOR.SYS for a remote caller on COM1.
std::string SampleDoorSys();
// A GTUSER.BBS line.
std::string SampleGtUser();
// "quesnu1" to "quesnu30", ten askable records each.
void PutQuestionBank();
// A remote ANSI caller with the line open and the carrier watched.
void RemoteCaller();
// Numbers in [0, 1), the same sequence for the same input.
RandomSource ScriptedRandom(const uint8_t* data, size_t size);

}  // namespace fuzz
