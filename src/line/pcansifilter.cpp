#include "line/pcansifilter.h"

namespace {

constexpr char ESC = '\x1b';
// A longer parameter text is no sequence of ours: it goes on as it came.
constexpr size_t MaxParams = 64;

bool IsParamByte(unsigned char c) { return c >= 0x20 && c <= 0x3F; }
bool IsFinalByte(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

}  // namespace

void PcAnsiFilter::Reset() {
    state_ = State::Text;
    params_.clear();
    bold_ = false;
    fore_ = 7;
    brightSent_ = false;
}

void PcAnsiFilter::Assume(bool bold, int fore) {
    bold_ = bold;
    fore_ = fore;
    // Our own codes leave the bright colour shown exactly while bold is.
    brightSent_ = bright_ && bold;
}

void PcAnsiFilter::Encode(std::string_view in, std::string& out) {
    out.reserve(out.size() + in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        switch (state_) {
        case State::Text:
            if (c == ESC) {
                state_ = State::Escape;
            } else {
                // Text up to the next sequence goes on as it is, at once.
                size_t end = in.find(static_cast<char>(ESC), i);
                if (end == std::string_view::npos) end = in.size();
                out.append(in.substr(i, end - i));
                i = end - 1;
            }
            break;
        case State::Escape:
            if (c == '[') {
                state_ = State::Csi;
                params_.clear();
            } else if (c == ESC) {
                out += ESC;
            } else {
                out += ESC;
                out += static_cast<char>(c);
                state_ = State::Text;
            }
            break;
        case State::Csi:
            if (IsParamByte(c) && params_.size() < MaxParams) {
                params_ += static_cast<char>(c);
            } else if (IsFinalByte(c)) {
                Finish(static_cast<char>(c), out);
                state_ = State::Text;
            } else {
                // Not a sequence after all: what came goes on unchanged and
                // this byte is looked at afresh.
                out += ESC;
                out += '[';
                out += params_;
                state_ = State::Text;
                --i;
            }
            break;
        }
    }
}

void PcAnsiFilter::Finish(char final, std::string& out) {
    if (final == 'm') {
        Rendition(out);
        return;
    }
    out += ESC;
    out += '[';
    out += params_;
    out += final;
    // The PC driver's clear also homes the cursor.
    if (final == 'J' && params_ == "2") out += "\x1b[H";
}

void PcAnsiFilter::Rendition(std::string& out) {
    std::string rewritten;
    size_t start = 0;
    for (;;) {
        const size_t end = params_.find(';', start);
        std::string p = params_.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!rewritten.empty()) rewritten += ';';
        const bool numeric = p.find_first_not_of("0123456789") == std::string::npos;
        int value = -1;
        if (numeric) value = p.empty() ? 0 : p.size() < 5 ? std::stoi(p) : -1;
        if (value == 0) {
            // The terminal's own defaults may be black on white.
            rewritten += "0;37;40";
            bold_ = false;
            fore_ = 7;
            brightSent_ = false;
        } else {
            rewritten += p;
            if (value == 1) bold_ = true;
            if (value == 22) bold_ = false;
            if (value >= 30 && value <= 37) fore_ = value - 30;
            if (value >= 90 && value <= 97) brightSent_ = true;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (bright_) {
        if (bold_) {
            rewritten += ";9" + std::to_string(fore_);
            brightSent_ = true;
        } else if (brightSent_) {
            rewritten += ";3" + std::to_string(fore_);
            brightSent_ = false;
        }
    }
    out += ESC;
    out += '[';
    out += rewritten;
    out += 'm';
}
