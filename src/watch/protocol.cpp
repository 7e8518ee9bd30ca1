#include "watch/protocol.h"

namespace watch {

namespace {

void Put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
}

void Put32(std::string& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v & 0xffff));
    Put16(out, static_cast<uint16_t>(v >> 16));
}

uint16_t Get16(std::string_view p, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(p[at]) |
                                 static_cast<uint8_t>(p[at + 1]) << 8);
}

uint32_t Get32(std::string_view p, size_t at) {
    return Get16(p, at) | static_cast<uint32_t>(Get16(p, at + 2)) << 16;
}

constexpr size_t InfoFixed = 2 + 1 + 1 + 2 + 2 + 4 + 2 + 4 + 1;
constexpr size_t ScreenSize = 3 + ScreenCells * 2;

}  // namespace

std::string Frame(Type type, std::string_view payload) {
    std::string out;
    out.reserve(HeaderSize + payload.size());
    Put16(out, static_cast<uint16_t>(type));
    Put16(out, static_cast<uint16_t>(payload.size()));
    out.append(payload);
    return out;
}

std::string EncodeHello(const Hello& h) {
    std::string p;
    Put16(p, h.version);
    p += static_cast<char>(h.mode);
    return Frame(Type::Hello, p);
}

std::string EncodeKey(int code) {
    std::string p;
    Put16(p, static_cast<uint16_t>(code));
    return Frame(Type::Key, p);
}

std::string EncodeWelcome(const Welcome& w) {
    std::string p;
    Put16(p, w.version);
    Put16(p, w.node);
    return Frame(Type::Welcome, p);
}

std::string EncodeInfo(const NodeInfo& info) {
    std::string p;
    Put16(p, info.node);
    p += static_cast<char>(info.line);
    p += static_cast<char>(info.charset);
    Put16(p, info.question);
    Put16(p, info.questions);
    Put32(p, static_cast<uint32_t>(info.score));
    Put16(p, static_cast<uint16_t>(info.minutesLeft));
    Put32(p, info.secondsSinceKey);
    const std::string_view name = std::string_view(info.name).substr(0, MaxNameBytes);
    p += static_cast<char>(name.size());
    p.append(name);
    return Frame(Type::Info, p);
}

std::string EncodeScreen(const ScreenImage& s) {
    std::string p;
    p.reserve(ScreenSize);
    p += static_cast<char>(s.cursorRow);
    p += static_cast<char>(s.cursorColumn);
    p += static_cast<char>(s.cursorVisible ? 1 : 0);
    p.append(s.cells, 0, ScreenCells * 2);
    p.resize(ScreenSize, '\0');
    return Frame(Type::Screen, p);
}

std::string EncodeBye(std::string_view why) {
    return Frame(Type::Bye, why.substr(0, 200));
}

std::optional<Hello> DecodeHello(std::string_view p) {
    if (p.size() != 3 || static_cast<uint8_t>(p[2]) > 1) return std::nullopt;
    return Hello{Get16(p, 0), static_cast<Mode>(p[2])};
}

std::optional<int> DecodeKey(std::string_view p) {
    if (p.size() != 2) return std::nullopt;
    const int code = Get16(p, 0);
    if (code == 0) return std::nullopt;
    return code;
}

std::optional<Welcome> DecodeWelcome(std::string_view p) {
    if (p.size() != 4) return std::nullopt;
    return Welcome{Get16(p, 0), Get16(p, 2)};
}

std::optional<NodeInfo> DecodeInfo(std::string_view p) {
    if (p.size() < InfoFixed) return std::nullopt;
    const size_t nameSize = static_cast<uint8_t>(p[InfoFixed - 1]);
    if (nameSize > MaxNameBytes || p.size() != InfoFixed + nameSize) return std::nullopt;
    const auto line = static_cast<uint8_t>(p[2]);
    const auto charset = static_cast<uint8_t>(p[3]);
    if (line > 3 || charset > 1) return std::nullopt;
    NodeInfo info;
    info.node = Get16(p, 0);
    info.line = static_cast<LineKind>(line);
    info.charset = static_cast<Charset>(charset);
    info.question = Get16(p, 4);
    info.questions = Get16(p, 6);
    info.score = static_cast<int32_t>(Get32(p, 8));
    info.minutesLeft = static_cast<int16_t>(Get16(p, 12));
    info.secondsSinceKey = Get32(p, 14);
    info.name = std::string(p.substr(InfoFixed, nameSize));
    return info;
}

std::optional<ScreenImage> DecodeScreen(std::string_view p) {
    if (p.size() != ScreenSize) return std::nullopt;
    ScreenImage s;
    s.cursorRow = static_cast<uint8_t>(p[0]);
    s.cursorColumn = static_cast<uint8_t>(p[1]);
    if (s.cursorRow < 1 || s.cursorRow > ScreenRows || s.cursorColumn < 1 ||
        s.cursorColumn > ScreenColumns || static_cast<uint8_t>(p[2]) > 1)
        return std::nullopt;
    s.cursorVisible = p[2] == 1;
    s.cells = std::string(p.substr(3));
    return s;
}

void FrameReader::Feed(std::string_view bytes) {
    if (broken_) return;
    // What was taken already goes before the buffer grows.
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > MaxPayload) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    buffer_.append(bytes);
}

std::optional<FrameReader::Got> FrameReader::Next() {
    if (broken_ || Held() < HeaderSize) return std::nullopt;
    const std::string_view held = std::string_view(buffer_).substr(start_);
    const uint16_t type = Get16(held, 0);
    const size_t length = Get16(held, 2);
    if (length > MaxPayload) {
        broken_ = true;
        return std::nullopt;
    }
    if (held.size() < HeaderSize + length) return std::nullopt;
    Got got{static_cast<Type>(type), std::string(held.substr(HeaderSize, length))};
    start_ += HeaderSize + length;
    return got;
}

}  // namespace watch
