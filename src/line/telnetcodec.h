// The telnet protocol on a TCP caller's line, as a byte codec between the
// caller's character set and the socket. Toward the door it removes every
// command (IAC IAC is a data byte 255; a subnegotiation is skipped whole)
// and folds CR NUL and CR LF to CR; toward the caller it doubles 255 and,
// while the caller's side is not binary, sends a lone CR as CR NUL.
// Negotiation: the door offers to echo and to suppress go-ahead and asks the
// client to suppress go-ahead (a stock client then goes to character mode),
// and asks for binary both ways, which CP437 needs; a request for any other
// option is refused once, and nothing is ever answered twice, so two
// parties can never loop. Each state survives across reads and writes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class TelnetCodec {
public:
    static constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251,
                                   SB = 250, SE = 240;
    static constexpr unsigned char OptBinary = 0, OptEcho = 1, OptSga = 3;

    // The offers that open the session.
    std::string Start();
    // Received bytes: data appended to `data`, answers to `replies`.
    void Decode(std::string_view wire, std::string& data, std::string& replies);
    // Bytes for the caller, escaped.
    void Encode(std::string_view data, std::string& wire);
    // What turns binary off again where it was agreed; empty otherwise.
    std::string Finish();

    bool BinaryOut() const { return us_[OptBinary] == State::Yes; }
    bool BinaryIn() const { return him_[OptBinary] == State::Yes; }
    void Reset() { *this = TelnetCodec{}; }

private:
    enum class State : uint8_t { No, Asked, Yes, Refused };
    static bool WeMay(unsigned char option) {
        return option == OptEcho || option == OptSga || option == OptBinary;
    }
    static bool HeMay(unsigned char option) { return option == OptSga || option == OptBinary; }
    static void Send(std::string& out, unsigned char verb, unsigned char option);
    void Negotiate(unsigned char verb, unsigned char option, std::string& replies);

    enum class Parse : uint8_t { Data, Cr, Iac, Verb, Sub, SubIac };
    Parse parse_ = Parse::Data;
    unsigned char verb_ = 0;
    bool crPending_ = false;  // a CR sent last; a NUL follows unless LF does
    State us_[256] = {};      // options on our side (WILL/WONT)
    State him_[256] = {};     // options on the client's side (DO/DONT)
};
