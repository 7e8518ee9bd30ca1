#include "support/E2ePcboard.h"

namespace e2e {

Record::Record(size_t size, int seed) : bytes(size, '\0') {
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 37 + static_cast<size_t>(seed) * 11 + 0x81) & 0xFF);
}

Record& Record::Chars(size_t at, size_t width, const std::string& text) {
    std::string field = text.substr(0, width);
    field.resize(width, ' ');
    bytes.replace(at, width, field);
    return *this;
}

Record& Record::I16(size_t at, int value) {
    bytes.replace(at, 2, Le16(value));
    return *this;
}

Record& Record::I32(size_t at, int32_t value) {
    auto u = static_cast<uint32_t>(value);
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
    return *this;
}

Record& Record::Byte(size_t at, int value) {
    bytes[at] = static_cast<char>(value);
    return *this;
}

std::string Le16(int value) {
    return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

Record PcboardSys(const PcbCaller& caller) {
    Record r(128, 1);
    r.Chars(0, 2, "-1")  // local display on
        .Chars(2, 2, " 0")
        .Chars(4, 2, " 0")
        .Chars(6, 2, " 0")
        .Chars(8, 1, caller.sysopFlag)
        .Chars(9, 2, "-1")  // error-corrected connection
        .Chars(11, 1, "Y")  // ANSI
        .Chars(12, 1, "Q")
        .Chars(13, 5, "38400")
        .Chars(18, 5, "38400")
        .I16(23, caller.recordNumber)
        .Chars(25, 15, "JOHN")
        .Chars(40, 12, "SECRET")
        .I16(52, 9 * 60 + 45)  // logged on at 09:45
        .I16(54, 3)            // minutes used: brought up to date on the way out
        .Chars(56, 5, "09:45")
        .I16(61, 90)
        .I16(63, 30)  // kilobytes
        .Chars(65, 1, "0")
        .Chars(80, 4, "ABCD")
        .Chars(84, 25, "JOHN SMITH")
        .I16(109, caller.minutesLeft)
        .Byte(111, caller.node)
        .Chars(125, 1, std::string(1, caller.port));
    return r;
}

std::string UserFile(const PcbCaller& caller) {
    std::string file;
    for (int n = 1; n <= 3; ++n) {
        Record r(400, 10 + n);
        if (n == caller.recordNumber) {
            r.Chars(0, 25, "JOHN SMITH")
                .Chars(25, 24, "SPRINGFIELD, IL")
                .Chars(61, 13, "217-555-0100")
                .Chars(74, 13, "217-555-0199")
                .Chars(87, 6, "261221")  // last call, YYMMDD
                .Chars(98, 1, "N")
                .Chars(99, 1, "Z")
                .Chars(101, 6, "261220")
                .Byte(107, 20)  // security level
                .I16(108, 42)   // times on
                .Byte(110, 24)  // page length
                .I16(111, 3)
                .I16(113, 4)
                .Chars(123, 30, "LIKES TRIVIA")
                .I16(183, 15)
                .Chars(185, 6, "930611");  // expiration, 11 June 1993
        } else {
            r.Chars(0, 25, "SOMEONE ELSE " + std::to_string(n));
        }
        file += r.bytes;
    }
    return file;
}

Record UsersSys(int version) {
    Record r(version >= 1500 ? 285 : 258, 3);
    std::string name = "JOHN SMITH";
    name.resize(26, '\0');  // PCBoard pads this one with zero bytes
    r.I16(0, version)
        .Byte(39, 0)  // updated marker
        .Chars(40, 26, "")
        .Chars(66, 25, "SPRINGFIELD, IL")
        .Chars(91, 13, "SECRET")
        .Chars(104, 14, "217-555-0100")
        .Chars(118, 14, "217-555-0199")
        .Chars(134, 6, "09:45 ")  // time of the last call: the door's exit time
        .Byte(140, 0)             // expert off
        .Chars(141, 1, "Z")
        .I16(145, 20)
        .I16(147, 43)  // one more call than the user file still says
        .Byte(149, 24)
        .I16(150, 3)
        .I16(152, 4)
        .I32(154, 1000)
        .Chars(158, 31, "LIKES TRIVIA")
        .I16(220, 15)  // elapsed minutes
        .I16(222, 0)   // expiration day number: written from the user file's date
        .I16(226, 1)
        .I32(228, 2000000)
        .I32(232, 1000000)
        .Byte(236, 5)
        .I32(250, 77)
        .I32(254, 8);
    r.bytes.replace(40, 26, name);
    if (version >= 1500) r.Chars(258, 1, "1").Chars(259, 26, "SMITHY");
    return r;
}

std::string PcboardDat(const std::string& userFilePath) {
    std::string text;
    for (int line = 1; line <= 119; ++line)
        text += (line == 29 ? userFilePath : "PCBoard setting " + std::to_string(line)) + "\r\n";
    return text;
}

}  // namespace e2e
