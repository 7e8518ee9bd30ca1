// The sysop's status and key-help lines on rows 24-25, and the time
// bookkeeping (minutes in door, minutes used, time left).
#pragma once
#include <cstdint>

void StatusLine();
void HelpLine();
// The second of the day after Now at which the input loop's status refresh
// (every 30 seconds of the clock) can change anything: the time bookkeeping
// turns at whole minutes, the drawn line also at the half minute.
int32_t NextStatusDue(int32_t Now);

// Adds minutes to TimeAdjust (more taken from the caller; negative gives
// time), held at the ends of its 16 bits instead of wrapping round.
void AddTimeAdjust(int Minutes);
