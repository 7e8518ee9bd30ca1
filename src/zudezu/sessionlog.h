// The session log (brimval.log in the door directory, or RERUDIRAR_LOG):
// one line for every session when it ends, and a line for every error and
// notice the door gives the sysop, each a single append that nodes sharing
// the file never tear. Where no file takes a line, the system log does.
#pragma once
#include <string>

namespace sessionlog {

// How a session ends, in the log's words. The game's outcome (finished,
// quit, played-today, no-ansi) stands unless the door itself ends the
// session later (hung-up, out-of-time, inactive, sysop, stopped); of those
// the first counts; an error replaces anything.
void GameOutcome(const std::string& how);
void DoorEnd(const std::string& how);
void ErrorEnd(int code);

// The file the log is: RERUDIRAR_LOG, else brimval.log.
std::string Path();

// "YYYY-MM-DD HH:MM:SS node=N " and the rest; false when the log cannot
// take it.
bool Append(const std::string& rest);

// A problem's fields: "notice" or "error-N", "place=P", the text with no
// control in it.
std::string Problem(const std::string& kind, int place, const std::string& text);

// The session's line, once; at the end of the program.
void WriteSessionLine();

// A line of the sysop's that no file took, for the system log (with the
// node's number before it).
void SystemLog(const std::string& line);

// The session line's text after the date, time and node (for tests and the
// line itself).
std::string SessionFields();

}  // namespace sessionlog
