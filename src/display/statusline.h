// The sysop's status and key-help lines on rows 24-25, and the time
// bookkeeping (minutes in door, minutes used, time left).
#pragma once
#include <cstdint>

void StatusLine();
void HelpLine();
// The second of the day after Now at which the input loop's status refresh
// (every 30 seconds of the clock) can change anything: the drawn line at
// every half minute; a line nobody sees only when its time left falls below
// 2, the minutes before being counted by CatchUpStatus.
int32_t NextStatusDue(int32_t Now);
// After a wait that NextStatusDue let sleep through minute turns (or an end
// inside it): the figures those turns' refreshes would have left.
void CatchUpStatus();

// Adds minutes to TimeAdjust (more taken from the caller; negative gives
// time), held at the ends of its 16 bits instead of wrapping round.
void AddTimeAdjust(int Minutes);
