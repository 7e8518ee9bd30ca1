// A byte-at-a-time interpreter of the ANSI stream the door writes to the
// console device. It only classifies bytes into actions (show a glyph, act on
// a control, dispatch a CSI sequence with its parameters); what the actions
// do to a screen is the sink's business.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

struct CsiParams {
    static constexpr int Max = 16;
    std::array<int, Max> values{};
    int count = 0;       // parameters given (an empty one counts, as 0)
    char privateMark = 0;  // '<' '=' '>' '?' right after ESC [, else 0
    char intermediate = 0;

    // Parameter i, or `fallback` when it is absent or 0 (ANSI's "default").
    int Get(int i, int fallback) const {
        return (i < count && values[i] != 0) ? values[i] : fallback;
    }
};

class AnsiSink {
public:
    virtual ~AnsiSink() = default;
    virtual void Print(uint8_t glyph) = 0;
    // CR LF BS BEL TAB; every other control code arrives through Print.
    virtual void Execute(uint8_t control) = 0;
    virtual void Dispatch(char final, const CsiParams& params) = 0;
};

class AnsiParser {
public:
    void Feed(std::string_view bytes, AnsiSink& sink);
    void Feed(uint8_t byte, AnsiSink& sink);
    void Reset();

private:
    enum class State { Ground, Escape, EscapeIntermediate, Csi, CsiIgnore };
    void Ground(uint8_t byte, AnsiSink& sink);
    State state_ = State::Ground;
    CsiParams params_;
    bool inParam_ = false;
};
