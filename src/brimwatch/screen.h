// A Screen frame into the watcher's copy of the door's console model, which
// the console's mirror then draws exactly as the door's own console would.
#pragma once
#include "watch/protocol.h"

class ConsoleModel;

namespace brimwatch {

// Every cell, the cursor and whether it shows.
void ApplyScreen(const watch::ScreenImage& image, ConsoleModel& model);

}  // namespace brimwatch
