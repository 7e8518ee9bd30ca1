// SCRSAVE: saving the local screen and replaying a saved one on both screens
// (around the sysop's shell and chat).
#include "display/scrsave.h"

#include <string>

#include "display/display.h"
#include "display/utilities.h"

namespace {

struct Colours {
    int fore = 0, back = 0, blink = 0;
    bool operator==(const Colours&) const = default;
};

Colours ColoursOf(uint16_t cell) {
    Colours c;
    SplitAttribute(c.fore, c.back, cell >> 8);
    if (c.fore > 15) {
        c.fore -= 16;
        c.blink = 1;
    }
    return c;
}

// The cell's character as it can be replayed: a control code would act on
// the terminal instead of showing, so it is shown as a blank.
char Glyph(uint16_t cell) {
    const unsigned char ch = cell & 0xFF;
    return static_cast<char>(ch < 32 ? ' ' : ch);
}

void Write(std::string& text, const Colours& c, int newLine) {
    DisplayText(text, c.fore, c.back, c.blink, 0, 0, 0, newLine, 0, 0, 0);
}

}  // namespace

void ScrSave(uint16_t* Buffer, int Page, int Fast) { CopyTextScreen(Buffer, Page, Fast); }

void RestoreScreen(const uint16_t* Buffer) {
    ClearScreen(0);
    Colours previous = ColoursOf(Buffer[0]);
    previous.blink = 0;
    std::string run;
    for (int row = 1; row <= 23; ++row) {
        for (int col = 1; col <= 80; ++col) {
            const uint16_t cell = Buffer[(row - 1) * 80 + (col - 1)];
            const Colours colours = ColoursOf(cell);
            if (colours == previous) {
                run += Glyph(cell);
            } else {
                Write(run, previous, 0);
                std::string single(1, Glyph(cell));
                Write(single, colours, 0);
                run.clear();
            }
            previous = colours;
            if (col == 80) {
                Write(run, colours, row == 23 ? 0 : 1);
                run.clear();
            }
        }
    }
}
