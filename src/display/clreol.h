#pragma once
#include <string>

void ClrEol(int Row, int Column, int Back);

// What ClrEol and ClrMol share: Seq (a colour and the clearing) sent at
// (Row, Column) on both screens, then both cursors back at the tracked place.
void SendClearAt(int Row, int Column, const std::string& Seq);
