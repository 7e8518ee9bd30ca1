// The mirror draws the console model on the sysop's terminal; the terminal's
// screen is read back through libvterm, an independent emulator.
#include <vterm.h>

#include <string>

#include "console_pty.h"
#include "console/consolemodel.h"

namespace {

// Writes to a console model, draws it on a pty and feeds the pty's bytes to an emulator, whose
// cells are then compared with what the model should look like. Show runs one such round; tests
// that care about the bytes themselves call Draw and Drain on their own. Mirror and emulator both
// carry their state from round to round, so drained output has to be fed to the emulator or shown
// to be empty, or the two drift apart. Derived fixtures change the locale or the terminal type to
// reach the other ways of drawing.
class Vt {
public:
    Vt() : vt_(vterm_new(25, 80)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        callbacks_.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
            if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Vt*>(user)->cursorVisible = val->boolean;
            return 1;
        };
        // libvterm keeps both pointers, so a Vt must stay where it was built. The callbacks go in
        // before the reset, which reports the cursor's visibility through them.
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_reset(screen_, 1);
    }
    ~Vt() { vterm_free(vt_); }

    void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    VTermScreenCell At(int row, int column) const {
        VTermScreenCell cell{};
        // Rows and columns count from 1 here, as in the model, and from 0 in libvterm.
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
        return cell;
    }
    uint32_t Char(int row, int column) const { return At(row, column).chars[0]; }
    // ASCII text of part of a row; blanks for empty cells.
    std::string Text(int row, int column, int length) const {
        std::string s;
        for (int c = column; c < column + length; ++c) {
            uint32_t ch = Char(row, c);
            s.push_back(ch == 0 ? ' ' : ch < 128 ? static_cast<char>(ch) : '?');
        }
        return s;
    }
    // Counts from 0, unlike At: the model's row 23, column 1 is row 22, column 0 here.
    VTermPos Cursor() const {
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }
    bool cursorVisible = true;

private:
    VTerm* vt_;
    // Belongs to vt_ and goes with it, so it is not freed separately.
    VTermScreen* screen_;
    VTermScreenCallbacks callbacks_{};
};

// A default or RGB colour gives -1, which can't match a palette number by chance.
int Index(const VTermColor& c) { return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -1; }

class MirrorTest : public SysopTerminalTest {
protected:
    explicit MirrorTest(const char* locale = "C.UTF-8") : SysopTerminalTest(locale) {}
    void Show() {
        term->Mirror().Draw(model);
        vt.Feed(pty.Drain());
    }
    ConsoleModel model;
    Vt vt;
};

TEST_F(MirrorTest, DrawsTextColoursAndGlyphsInPlace) {
    ASSERT_TRUE(term->Unicode());
    model.Write("\x1b[5;10H\x1b[1;33;44mHello\x1b[0m");
    // The attribute byte has the foreground in the low four bits, the background in the next three
    // and blinking in the top one: 0x1F is 15 on 1, 0x87 is 7 on 0, blinking.
    model.PutCell(24, 1, 0xC9, 0x1F);  // double corner, bright white on blue
    model.PutCell(24, 2, 0x01, 0x87);  // smiley, blinking
    model.PutCell(25, 80, 0xDB, 0x04); // full block, red
    model.PutCell(3, 1, 0x82, 0x07);   // e acute
    Show();

    EXPECT_EQ(vt.Text(5, 10, 5), "Hello");
    EXPECT_EQ(vt.Text(5, 1, 9), "         ");
    VTermScreenCell h = vt.At(5, 10);
    EXPECT_EQ(Index(h.fg), 3);  // curses yellow: PC brown, made bright by bold
    EXPECT_EQ(Index(h.bg), 4);  // curses blue
    EXPECT_TRUE(h.attrs.bold);
    EXPECT_FALSE(h.attrs.blink);

    VTermScreenCell corner = vt.At(24, 1);
    EXPECT_EQ(corner.chars[0], 0x2554u);
    EXPECT_EQ(Index(corner.bg), 4);
    EXPECT_TRUE(corner.attrs.bold);
    VTermScreenCell smiley = vt.At(24, 2);
    EXPECT_EQ(smiley.chars[0], 0x263Au);
    EXPECT_TRUE(smiley.attrs.blink);
    EXPECT_FALSE(smiley.attrs.bold);
    // The bottom right cell, where a write can make a terminal scroll. That would move the other
    // rows up and fail the checks on them.
    VTermScreenCell block = vt.At(25, 80);
    EXPECT_EQ(block.chars[0], 0x2588u);
    EXPECT_EQ(Index(block.fg), 1);  // curses red: PC 4
    EXPECT_EQ(vt.Char(3, 1), 0xE9u);

    // Five letters from column 10 leave the cursor at row 5, column 15, which is 4 and 14 from
    // zero.
    EXPECT_EQ(vt.Cursor().row, 4);
    EXPECT_EQ(vt.Cursor().col, 14);
}

TEST_F(MirrorTest, RedrawsOnlyWhenTheModelChanged) {
    model.Write("\x1b[2;1HFirst line");
    Show();
    term->Mirror().Draw(model);
    EXPECT_EQ(pty.Drain(), "") << "an unchanged model must not be drawn again";

    model.Write("\x1b[10;30HSecond");
    term->Mirror().Draw(model);
    std::string out = pty.Drain();
    EXPECT_FALSE(out.empty());
    EXPECT_LT(out.size(), 40u) << "only the change is sent";
    vt.Feed(out);
    EXPECT_EQ(vt.Text(2, 1, 10), "First line");
    EXPECT_EQ(vt.Text(10, 30, 6), "Second");
}

TEST_F(MirrorTest, CursorFollowsPositionAndVisibility) {
    model.GotoXY(12, 40);
    model.SetCursorVisible(false);
    Show();
    EXPECT_FALSE(vt.cursorVisible);
    model.SetCursorVisible(true);
    model.GotoXY(23, 1);
    Show();
    EXPECT_TRUE(vt.cursorVisible);
    EXPECT_EQ(vt.Cursor().row, 22);
    EXPECT_EQ(vt.Cursor().col, 0);
}

TEST_F(MirrorTest, ResumeAfterShellRepaintsEverything) {
    model.Write("\x1b[1;1HBrimvale\x1b[24;1HStatus");
    Show();
    term->Mirror().Suspend();
    // Takes what Suspend sent off the pty, so that the check for silence below sees only what Draw
    // sends.
    vt.Feed(pty.Drain());
    // The shell's text lands in rows 1 to 3 without the mirror knowing. Rows 2 and 3 must come
    // back blank, so a repaint has to send the model's empty cells too.
    vt.Feed("\x1b[H\x1b[2J$ ls\r\nfiles\r\n$ exit\r\n");  // the sysop's shell

    model.Write("\x1b[12;1HAfter");
    term->Mirror().Draw(model);
    EXPECT_EQ(pty.Drain(), "") << "nothing is drawn while the shell has the terminal";

    term->Mirror().Resume();
    Show();
    EXPECT_EQ(vt.Text(1, 1, 8), "Brimvale");
    EXPECT_EQ(vt.Text(2, 1, 5), "     ");
    EXPECT_EQ(vt.Text(3, 1, 6), "      ");
    EXPECT_EQ(vt.Text(24, 1, 6), "Status");
    EXPECT_EQ(vt.Text(12, 1, 5), "After");
}

class MirrorWithoutUnicode : public MirrorTest {
protected:
    MirrorWithoutUnicode() : MirrorTest("C") {}
    ScopedEnv lcAll_{"LC_ALL", "C"};
};

TEST_F(MirrorWithoutUnicode, ShowsLineDrawingAndAsciiStandIns) {
    ASSERT_FALSE(term->Unicode());
    model.PutCell(1, 1, 0xC9, 0x07);  // double corner: the terminal's corner
    model.PutCell(1, 2, 0xCD, 0x07);  // double line: the terminal's line
    model.PutCell(1, 3, 0x82, 0x07);  // e acute: e
    model.PutCell(1, 4, 0x01, 0x07);  // smiley: @
    model.PutCell(1, 5, 'A', 0x07);
    Show();
    // The emulator turns the terminal's line drawing set into Unicode. That set has single lines
    // only, so the double corner comes back as 0x250C.
    EXPECT_EQ(vt.Char(1, 1), 0x250Cu);
    EXPECT_EQ(vt.Char(1, 2), 0x2500u);
    EXPECT_EQ(vt.Text(1, 3, 3), "e@A");
}

}  // namespace

namespace {

// A terminal with sixteen colours shows the PC's bright colours as colours,
// not as bold.
class MirrorSixteenColours : public MirrorTest {
protected:
    // Members are built after the base class, so a terminal opened in a base constructor would
    // miss this type.
    ScopedEnv type_{"TERM", "xterm-256color"};
};

TEST_F(MirrorSixteenColours, BrightForegroundIsItsOwnColour) {
    model.Write("\x1b[1;33;44mY\x1b[0;31mr\x1b[1;5;37;41mW");
    Show();
    VTermScreenCell y = vt.At(1, 1), r = vt.At(1, 2), w = vt.At(1, 3);
    // Bright colours are the plain number plus 8: yellow 3 becomes 11, white 7 becomes 15.
    EXPECT_EQ(Index(y.fg), 11);
    EXPECT_EQ(Index(y.bg), 4);
    EXPECT_FALSE(y.attrs.bold);
    EXPECT_EQ(Index(r.fg), 1);
    EXPECT_EQ(Index(w.fg), 15);
    EXPECT_EQ(Index(w.bg), 1);
    EXPECT_TRUE(w.attrs.blink);
}

}  // namespace
