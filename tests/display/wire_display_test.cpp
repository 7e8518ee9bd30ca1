// Random runs of the display's own operations (texts with colour codes,
// clears, new lines, echoes and their erasing, screen-file bytes) through
// two real caller lines at once, one sending the literal stream and one the
// encoded: at every wait both streams show the same screens on every
// terminal the door serves, and the encoded one is shorter.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <string>

#include "display/clreol.h"
#include "display/clrmol.h"
#include "display/display.h"
#include "line/directserial.h"
#include "support/FakePlatform.h"
#include "support/WireScreens.h"
#include "zudezu/doorstate.h"

namespace {

// A caller's line that is a real serial line on a pseudo-terminal, with
// the far end read by the test.
struct PtyLine {
    int master = -1, slave = -1;
    std::unique_ptr<DirectSerial> line;
    explicit PtyLine(bool literal) {
        char name[128];
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        line = std::make_unique<DirectSerial>(std::string(name));
        line->SetLiteralWire(literal);
        int16_t irq = 0;
        line->ComOpen(1, irq, 8, 'N', 38400, 0, 0);
    }
    ~PtyLine() {
        line.reset();
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
    std::string Read() {
        std::string bytes;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(master, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
        return bytes;
    }
};

// The door's side sees one line; both real lines get every call.
class TeeLine : public SerialLine {
public:
    TeeLine(SerialLine& a, SerialLine& b) : a_(a), b_(b) {}
    void ComOpen(int16_t, int16_t&, int16_t, int16_t, int32_t, int16_t, int16_t) override {}
    void ComClose() override {
        a_.ComClose();
        b_.ComClose();
    }
    bool ComCarrierLost() override { return false; }
    int ComReadChar() override { return 0; }
    void ComPurgeInput() override {}
    bool ComCharWaiting() override { return false; }
    void ComSendText(std::string_view text) override {
        a_.ComSendText(text);
        b_.ComSendText(text);
    }
    void ComSendAsIs(std::string_view text) override {
        a_.ComSendAsIs(text);
        b_.ComSendAsIs(text);
    }
    void ComFlush() override {
        a_.ComFlush();
        b_.ComFlush();
    }
    void ForgetTerminal() override {
        a_.ForgetTerminal();
        b_.ForgetTerminal();
    }
    bool IsOpen() const override { return true; }
    int WaitHandle() const override { return -1; }

protected:
    // Each real line sends at once (it holds nothing); only the tee's
    // steps end here, and they send nothing of their own.
    void OutputReleased() override {}

private:
    SerialLine& a_;
    SerialLine& b_;
};

struct Session {
    const char* name;
    bool utf8;
    int16_t graphics;  // AnsiGraphics
};

void PrintTo(const Session& s, std::ostream* os) { *os << s.name; }

class WireDisplayTest : public DoorTest, public ::testing::WithParamInterface<Session> {};

std::string RandomText(std::mt19937& rng) {
    static const std::string alphabet = "abcXYZ  .!~`@^|{}*%\xC9\xCD\xDB\xB0";
    std::string text;
    const int length = std::uniform_int_distribution<int>(0, 30)(rng);
    for (int i = 0; i < length; ++i)
        text += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)];
    if (rng() % 20 == 0) text += '\x03';  // a glyph of the PC's low codes
    if (rng() % 8 == 0) text = std::string(static_cast<size_t>(rng() % 81), '=');  // up to a full row
    return text;
}

// Bytes as a screen file has them: its own colours, places and clears.
std::string RandomFileBytes(std::mt19937& rng) {
    static const char* pieces[] = {"\x1b[1;33m", "\x1b[0m", "\x1b[5;44m", "\x1b[2J", "\x1b[12;30H",
                                   "\x1b[A", "\x1b[3C", "\x1b[K", "Hello", "\xB0\xB1\xB2", "\r\n",
                                   "\x1b[s", "\x1b[u", "\x1b[m", "\x1b[7m", "\x1b[22m", "\t"};
    std::string bytes;
    const int count = std::uniform_int_distribution<int>(1, 8)(rng);
    for (int i = 0; i < count; ++i) bytes += pieces[rng() % (sizeof pieces / sizeof *pieces)];
    return bytes;
}

TEST_P(WireDisplayTest, RandomRunsShowTheSameScreensLiteralAndEncoded) {
    const Session session = GetParam();
    RemoteAnsiCaller();
    Caller.AnsiGraphics = session.graphics;

    size_t literalBytes = 0, encodedBytes = 0;
    int waits = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        PtyLine literal(true), encoded(false);
        ASSERT_TRUE(literal.line && encoded.line && literal.line->IsOpen() && encoded.line->IsOpen());
        if (session.utf8) {
            literal.line->SetCharset(LineCharset::Utf8);
            encoded.line->SetCharset(LineCharset::Utf8);
        }
        TeeLine tee(*literal.line, *encoded.line);
        Sys().serial = &tee;
        WireScreens literalScreens(session.utf8), encodedScreens(session.utf8);
        std::mt19937 rng(seed);
        Door.CursorRow = 1;
        Door.CursorColumn = 1;
        ClearScreen(0);

        auto drain = [&] {
            const std::string l = literal.Read(), e = encoded.Read();
            literalBytes += l.size();
            encodedBytes += e.size();
            literalScreens.Feed(l);
            encodedScreens.Feed(e);
        };
        auto compare = [&](const std::string& what) {
            drain();
            const std::string difference =
                literalScreens.Difference(literalScreens.Take(), encodedScreens.Take());
            return difference.empty() ? ::testing::AssertionSuccess()
                                      : ::testing::AssertionFailure() << what << ": " << difference;
        };

        std::string log;
        for (int step = 0; step < 150; ++step) {
            const int op = std::uniform_int_distribution<int>(0, 12)(rng);
            const int row = rng() % 3 == 0 ? 0 : static_cast<int>(rng() % 26);
            const int column = rng() % 3 == 0 ? 0 : static_cast<int>(rng() % 83);
            const int back = static_cast<int>(rng() % 9);
            switch (op) {
            case 0: case 1: case 2: case 3: {
                std::string text = RandomText(rng);
                log += "DisplayText(\"" + text + "\") ";
                DisplayText(text, static_cast<int>(rng() % 17), back, rng() % 6 == 0, rng() % 10 == 0,
                            row, column, rng() % 4 == 0, rng() % 5 == 0 ? 1 : 0, 0, rng() % 2);
                break;
            }
            case 4:
                log += "ClearScreen ";
                ClearScreen(static_cast<int>(rng() % 40));
                break;
            case 5:
                log += "ClrEol ";
                ClrEol(row, column, back);
                break;
            case 6:
                log += "ClrMol ";
                ClrMol(row, column, static_cast<int>(rng() % 20), back);
                break;
            case 7:
                log += "NewLines ";
                NewLines(static_cast<int>(rng() % 4));
                break;
            case 8: {
                // A typed key echoed, and sometimes taken back again.
                log += "echo ";
                Door.LiteralText = 1;
                std::string key(1, "a}%*"[rng() % 4]);
                DisplayText(key, static_cast<int>(rng() % 16), back, 0, 0,
                            0, 0, 0, 0, 0, 0);
                if (rng() % 2 && Door.CursorColumn > 1) {
                    --Door.CursorColumn;
                    Sys().serial->ComSendText("\b \b");
                }
                break;
            }
            case 9:
                log += "file ";
                Sys().serial->ComSendAsIs(RandomFileBytes(rng));
                break;
            case 11: {
                // A line of a screen file paged through the display, its
                // own codes inside the display's.
                std::string line = RandomFileBytes(rng);
                log += "page ";
                DisplayText(line, 15, 0, 0, 0, Door.CursorRow, Door.CursorColumn, 0, 0, 0, 0);
                break;
            }
            case 10:
                log += "forget ";
                Sys().serial->ForgetTerminal();
                break;
            default:
                // The door waits for the caller.
                log += "wait ";
                Sys().serial->ComFlush();
                ++waits;
                ASSERT_TRUE(compare("seed " + std::to_string(seed) + " after " + log));
                break;
            }
        }
        Sys().serial->ComFlush();
        ASSERT_TRUE(compare("seed " + std::to_string(seed) + " at the end"));
        // The line is handed back; whatever the host shows next is in the
        // colour and at the place the door left.
        tee.ComClose();
        drain();
        const std::string after = "\x1b[Bnext";
        literalScreens.Feed(after);
        encodedScreens.Feed(after);
        ASSERT_TRUE(compare("seed " + std::to_string(seed) + " handed back"));
        Sys().serial = &serial;
    }
    EXPECT_GT(waits, 50);
    EXPECT_LT(encodedBytes, literalBytes);
    ::testing::Test::RecordProperty("literal_bytes", static_cast<int>(literalBytes));
    ::testing::Test::RecordProperty("encoded_bytes", static_cast<int>(encodedBytes));
}

INSTANTIATE_TEST_SUITE_P(Sessions, WireDisplayTest,
                         ::testing::Values(Session{"Cp437", false, -1}, Session{"Utf8", true, -1},
                                           Session{"Cp437NoColour", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
