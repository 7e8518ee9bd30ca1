// The sysop's status and key-help lines on rows 24-25, and the time
// bookkeeping (minutes in door, minutes used, time left).
#pragma once
void StatusLine();
void HelpLine();
