// CLRMOL: clears a stretch of one line on both screens.
#include "display/clrmol.h"

#include <string>

#include "display/clreol.h"
#include "display/display.h"

void ClrMol(int Row, int Column, int Count, int Back) {
    if (Row < 1 || Row > 23 || Column < 1 || Column > 80 || Column + Count > 80) return;
    SendClearAt(Row, Column, ColourSequence(15, Back, 0) + std::string(Count > 0 ? Count : 0, ' '));
}
