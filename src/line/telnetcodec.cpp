/*
 * Turns telnet bytes into door data and back, and keeps the option states both directions depend
 * on. Decode runs one state machine over received bytes and hands each WILL, WONT, DO or DONT to
 * Negotiate, which updates the state tables and appends replies for the caller to send. Encode
 * reads the same tables, so a finished binary negotiation changes how later output is escaped.
 */
#include "line/telnetcodec.h"

void TelnetCodec::Send(std::string& out, unsigned char verb, unsigned char option) {
    out += static_cast<char>(IAC);
    out += static_cast<char>(verb);
    out += static_cast<char>(option);
}

std::string TelnetCodec::Start() {
    std::string out;
    // Only what is not in effect yet (a line reset opens again).
    for (unsigned char option : {OptEcho, OptSga, OptBinary}) {
        if (us_[option] == State::Yes) continue;
        Send(out, WILL, option);
        // Asked marks the client's coming DO as an answer: Negotiate then records Yes and sends
        // nothing back.
        us_[option] = State::Asked;
    }
    for (unsigned char option : {OptSga, OptBinary}) {
        if (him_[option] == State::Yes) continue;
        Send(out, DO, option);
        him_[option] = State::Asked;
    }
    return out;
}

std::string TelnetCodec::Finish() {
    std::string out;
    if (us_[OptBinary] == State::Yes) Send(out, WONT, OptBinary);
    if (him_[OptBinary] == State::Yes) Send(out, DONT, OptBinary);
    // Set without waiting for the client, so its acknowledgement finds No and gets no reply, and a
    // later Start asks again.
    us_[OptBinary] = him_[OptBinary] = State::No;
    return out;
}

// Every answer changes the option's state, and a request that would not
// change it is not answered: that is what keeps two parties from looping.
void TelnetCodec::Negotiate(unsigned char verb, unsigned char option, std::string& replies) {
    const bool ours = verb == DO || verb == DONT;
    // DO and DONT concern our side, WILL and WONT the client's; 256 entries cover every option
    // byte.
    State& state = ours ? us_[option] : him_[option];
    const bool allowed = ours ? WeMay(option) : HeMay(option);
    const bool enable = verb == DO || verb == WILL;
    if (enable) {
        if (state == State::Yes || state == State::Refused) return;
        if (!allowed) {
            Send(replies, ours ? WONT : DONT, option);
            state = State::Refused;
            return;
        }
        if (state == State::No) Send(replies, ours ? WILL : DO, option);
        state = State::Yes;
        return;
    }
    // A refusal or a switch-off: acknowledged only when it was on.
    if (state == State::Yes) Send(replies, ours ? WONT : DONT, option);
    // Refused stays, so a repeated request for that option remains unanswered even after a
    // switch-off.
    if (state != State::Refused) state = State::No;
}

void TelnetCodec::Decode(std::string_view wire, std::string& data, std::string& replies) {
    for (char ch : wire) {
        const auto c = static_cast<unsigned char>(ch);
        switch (parse_) {
            case Parse::Cr:
                // Set before the fall-through, so a byte other than NUL or LF is handled as
                // ordinary data: CR CR gives two CRs, and CR IAC starts a command.
                parse_ = Parse::Data;
                if (c == 0 || c == '\n') break;
                [[fallthrough]];
            case Parse::Data:
                if (c == IAC) {
                    parse_ = Parse::Iac;
                } else {
                    data += ch;
                    if (c == '\r') parse_ = Parse::Cr;
                }
                break;
            case Parse::Iac:
                if (c == IAC) {
                    data += ch;
                    parse_ = Parse::Data;
                } else if (c >= WILL && c <= DONT) {
                    verb_ = c;
                    parse_ = Parse::Verb;
                } else if (c == SB) {
                    parse_ = Parse::Sub;
                } else {
                    parse_ = Parse::Data;  // NOP, GA, AYT, ...: nothing for the door
                }
                break;
            case Parse::Verb:
                Negotiate(verb_, c, replies);
                parse_ = Parse::Data;
                break;
            case Parse::Sub:
                if (c == IAC) parse_ = Parse::SubIac;
                break;
            case Parse::SubIac:
                // Only IAC SE ends the block; a doubled 255 inside it returns to skipping.
                parse_ = c == SE ? Parse::Data : Parse::Sub;
                break;
        }
    }
}

void TelnetCodec::Encode(std::string_view data, std::string& wire) {
    const bool binary = BinaryOut();
    for (char ch : data) {
        const auto c = static_cast<unsigned char>(ch);
        // The NUL waits for the next byte, perhaps in a later call: 13 65 goes out as 13 0 65, but
        // 13 10 unchanged.
        if (crPending_ && c != '\n' && !binary) wire += '\0';
        crPending_ = false;
        wire += ch;
        if (c == IAC) wire += ch;
        if (c == '\r') crPending_ = true;
    }
}
