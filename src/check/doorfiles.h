// The door directory and the files the door appends to or rewrites: can the
// running user write them, or make them where they are missing?
#pragma once
#include "check/report.h"
#include "os/system.h"

namespace check {

void CheckDoorFiles(System& Os, Report& Found);

}  // namespace check
