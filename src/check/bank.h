// The question bank, every record read as the game's draw reads it.
#pragma once
#include "check/report.h"

namespace check {

// One line for the files missing, one for each file that cannot be read or
// holds a record that cannot be asked.
void CheckQuestionBank(Report& Found);

}  // namespace check
