// The screens the game shows, read as the file display reads them.
#pragma once
#include "check/report.h"

namespace check {

void CheckScreens(Report& Found);

}  // namespace check
