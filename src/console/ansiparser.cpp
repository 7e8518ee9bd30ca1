#include "console/ansiparser.h"

namespace {
constexpr uint8_t ESC = 0x1B;
// Parameters are clamped here; nothing on an 80 x 25 screen needs more.
constexpr int ParamLimit = 9999;

bool IsExecuted(uint8_t b) {
    return b == '\r' || b == '\n' || b == '\b' || b == '\a' || b == '\t';
}
}  // namespace

void AnsiParser::Reset() {
    state_ = State::Ground;
    params_ = CsiParams{};
    inParam_ = false;
}

void AnsiParser::Feed(std::string_view bytes, AnsiSink& sink) {
    for (char c : bytes) {
        const uint8_t byte = static_cast<uint8_t>(c);
        // Text, most of what the display sends: straight to the sink.
        if (state_ == State::Ground && byte != ESC && !IsExecuted(byte)) {
            sink.Print(byte);
            continue;
        }
        Feed(byte, sink);
    }
}

void AnsiParser::Ground(uint8_t byte, AnsiSink& sink) {
    if (byte == ESC) {
        state_ = State::Escape;
    } else if (IsExecuted(byte)) {
        sink.Execute(byte);
    } else {
        // The PC console shows every other code, 0-31 and 128-255 included,
        // as its CP437 glyph.
        sink.Print(byte);
    }
}

void AnsiParser::Feed(uint8_t byte, AnsiSink& sink) {
    switch (state_) {
    case State::Ground:
        Ground(byte, sink);
        return;

    case State::Escape:
        if (byte == '[') {
            params_ = CsiParams{};
            inParam_ = false;
            state_ = State::Csi;
        } else if (byte >= 0x20 && byte <= 0x2F) {
            state_ = State::EscapeIntermediate;
        } else if (byte >= 0x30 && byte <= 0x7E) {
            state_ = State::Ground;  // ESC x: a sequence the console ignores
        } else {
            // A control or high byte cuts the sequence short and is itself shown.
            state_ = State::Ground;
            Ground(byte, sink);
        }
        return;

    case State::EscapeIntermediate:
        if (byte >= 0x20 && byte <= 0x2F) return;
        state_ = State::Ground;
        if (byte < 0x20 || byte > 0x7E) Ground(byte, sink);
        return;

    case State::Csi:
    case State::CsiIgnore:
        break;
    }

    // Inside ESC [ ...
    if (byte < 0x20 || byte > 0x7E) {
        // A broken sequence must not swallow the text after it.
        state_ = State::Ground;
        Ground(byte, sink);
        return;
    }
    if (byte >= 0x40) {  // final byte
        if (state_ == State::Csi) {
            if (inParam_ || params_.count > 0) params_.count++;
            sink.Dispatch(static_cast<char>(byte), params_);
        }
        state_ = State::Ground;
        return;
    }
    if (state_ == State::CsiIgnore) return;

    if (byte >= '0' && byte <= '9') {
        if (params_.count >= CsiParams::Max || params_.intermediate) {
            state_ = State::CsiIgnore;
            return;
        }
        int& v = params_.values[params_.count];
        v = v * 10 + (byte - '0');
        if (v > ParamLimit) v = ParamLimit;
        inParam_ = true;
    } else if (byte == ';') {
        if (params_.intermediate || ++params_.count >= CsiParams::Max) {
            state_ = State::CsiIgnore;
            return;
        }
        inParam_ = true;  // "1;" has a second, empty parameter
    } else if (byte >= 0x3C && byte <= 0x3F) {  // < = > ?
        if (params_.count > 0 || inParam_ || params_.privateMark) {
            state_ = State::CsiIgnore;
            return;
        }
        params_.privateMark = static_cast<char>(byte);
    } else if (byte >= 0x20 && byte <= 0x2F) {
        params_.intermediate = static_cast<char>(byte);
    } else {
        state_ = State::CsiIgnore;  // ':' sub-parameters are not ANSI.SYS
    }
}
