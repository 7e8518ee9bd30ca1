// Time limit and keyboard inactivity.
#pragma once
#include <cstdint>
// A wait for the turn of a second ends this long after it, so the second
// read then is the new one even when the wait comes back a little early.
inline constexpr int SecondTurnMarginMs = 20;
int32_t SecondsOfDay();
void CheckTime(int32_t& LastKey);
// The next second of the day at which CheckTime can act differently for a
// caller whose last key came at LastKey: time run out, the inactivity limit,
// or a second of a line-reset window. Later than Now.
int32_t NextTimeCheckDue(int32_t LastKey, int32_t Now);
// The line opened as a FOSSIL (/FD) is not there: told to the caller's
// screen and the sysop, then the door ends, handing the drop file back.
void FossilMissing();
