// Messages for the sysop outside the screen: one plain line on standard
// error ("brimval: ..."), where Linux hosts log a native door's messages,
// and, for a problem the sysop must hear of later, a line in ZUDEZU.ERR.
#pragma once
#include <string>

// Standard error only (when it is not the caller's line).
void SysopNotice(const std::string& text);

// Standard error and a "ReruDirar: NOTICE # " line in ZUDEZU.ERR (error
// number and place as the error line has them); for a problem the door goes
// on after (a sysop's terminal it cannot use).
void LogNotice(int code, int place, const std::string& text);
// The same for what the sysop must mend although the session went on (a
// question bank it cannot read): an error in the session log.
void LogError(int code, int place, const std::string& text);

// What the sysop must hear of that is no run-time error and no problem the
// door got over (ZUDEZU.ERR keeps those alone): standard error and the
// session log (the system log when that cannot take it).
void LogOutsideErrorLog(int code, int place, const std::string& text, bool isError);
// The same for an end of the session (an error-N end).
void LogEndWithoutError(int code, int place, const std::string& text);

// The text of the failure DoorError is about to report, for its line on
// standard error.
void RememberFaultText(const std::string& text);
std::string TakeFaultText();
