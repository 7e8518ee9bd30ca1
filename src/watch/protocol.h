// The frames between a door (the server of one node) and brimwatch (a
// sysop's client), over the node's Unix-domain stream socket. Every frame is
// a four-byte header, its type and its payload's length (both 16-bit little
// endian), then the payload; no payload exceeds MaxPayload. The watcher's
// first frame is Hello with the protocol version; a door that speaks another
// version answers Bye and closes. docs/WATCH-PROTOCOL.md describes each
// frame; a change to any layout bumps Version.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace watch {

inline constexpr uint16_t Version = 1;
inline constexpr size_t HeaderSize = 4;
inline constexpr size_t MaxPayload = 8192;
inline constexpr int ScreenRows = 25;
inline constexpr int ScreenColumns = 80;
inline constexpr size_t ScreenCells = ScreenRows * ScreenColumns;
inline constexpr size_t MaxNameBytes = 64;

enum class Type : uint16_t {
    // watcher -> door
    Hello = 0x01,      // u16 version, u8 mode (Mode)
    Key = 0x02,        // u16 PC key code (extended keys scan code x 256)
    ShellDone = 0x03,  // the shell the door asked for has ended
    // door -> watcher
    Welcome = 0x81,    // u16 version, u16 node
    Info = 0x82,       // NodeInfo
    Screen = 0x83,     // u8 row, u8 column, u8 cursor visible, 2000 x (u8 char, u8 attr)
    Shell = 0x84,      // run the sysop's shell now, answer ShellDone
    Bye = 0x85,        // text: why the door closes the connection
};

enum class Mode : uint8_t { Info = 0, Attach = 1 };

enum class LineKind : uint8_t { Local = 0, Stdio = 1, Socket = 2, Serial = 3 };
enum class Charset : uint8_t { Cp437 = 0, Utf8 = 1 };

struct NodeInfo {
    uint16_t node = 0;
    LineKind line = LineKind::Local;
    Charset charset = Charset::Cp437;
    uint16_t question = 0;   // the question being asked, 0 before the first
    uint16_t questions = 0;  // questions in this game
    int32_t score = 0;
    int16_t minutesLeft = 0;
    uint32_t secondsSinceKey = 0;
    std::string name;        // CP437, cleaned of controls, at most MaxNameBytes
};

struct Hello {
    uint16_t version = 0;
    Mode mode = Mode::Info;
};

struct Welcome {
    uint16_t version = 0;
    uint16_t node = 0;
};

struct ScreenImage {
    uint8_t cursorRow = 1, cursorColumn = 1;  // 1-based
    bool cursorVisible = true;
    // Row by row: character (CP437) then PC attribute, for every cell.
    std::string cells = std::string(ScreenCells * 2, '\0');
};

// One frame as it travels: header and payload.
std::string Frame(Type type, std::string_view payload = {});

std::string EncodeHello(const Hello& h);
std::string EncodeKey(int code);
std::string EncodeWelcome(const Welcome& w);
std::string EncodeInfo(const NodeInfo& info);
std::string EncodeScreen(const ScreenImage& s);
std::string EncodeBye(std::string_view why);

// Payload readers: nothing when the payload is not of the type's layout.
std::optional<Hello> DecodeHello(std::string_view payload);
std::optional<int> DecodeKey(std::string_view payload);
std::optional<Welcome> DecodeWelcome(std::string_view payload);
std::optional<NodeInfo> DecodeInfo(std::string_view payload);
std::optional<ScreenImage> DecodeScreen(std::string_view payload);

// Splits a byte stream into frames. Feed what arrives, then take frames
// until Next says there is none complete; a header that announces more
// than MaxPayload makes the reader broken for good.
class FrameReader {
public:
    struct Got {
        Type type;
        std::string payload;
    };
    void Feed(std::string_view bytes);
    std::optional<Got> Next();
    bool Broken() const { return broken_; }
    // Bytes held for a frame not complete yet.
    size_t Held() const { return buffer_.size() - start_; }

private:
    std::string buffer_;
    size_t start_ = 0;
    bool broken_ = false;
};

}  // namespace watch
