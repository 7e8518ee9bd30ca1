// The sysop's status and key-help lines on rows 24-25, and the time
// bookkeeping (minutes in door, minutes used, time left).
#pragma once
void StatusLine();
void HelpLine();

// Adds minutes to TimeAdjust (more taken from the caller; negative gives
// time), held at the ends of its 16 bits instead of wrapping round.
void AddTimeAdjust(int Minutes);
