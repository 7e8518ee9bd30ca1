#include "fuzz/Samples.h"

#include <memory>

#include "dropfile/callerrecord.h"
#include "fuzz/FuzzDoor.h"
#include "zudezu/doorstate.h"

namespace fuzz {

std::string SampleDoorSys() {
    std::string s = "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nN\r\nY\r\nY\r\nJohn Smith\r\n"
                    "Springfield\r\n555-1234\r\n555-5678\r\nSECRET\r\n100\r\n12\r\n"
                    "12/21/26\r\n3600\r\n60\r\nGR\r\n24\r\nN\r\n1,2\r\n1\r\n12/31/99\r\n"
                    "7\r\nZ\r\n0\r\n0\r\n0\r\n9999\r\n01/01/70\r\n";
    for (int k = 33; k <= 52; ++k) s += "0\r\n";
    return s;
}

std::string SampleGtUser() {
    return "1 John Smith 555-1234 9 60 ANSI 12 8 38400 x\r\n";
}

void PutQuestionBank() {
    for (int f = 1; f <= QUESTION_FILES; ++f) {
        std::string bytes;
        for (int r = 1; r <= RECORDS_PER_FILE; ++r) {
            std::string rec = "Question " + std::to_string(f) + "-" + std::to_string(r);
            rec.resize(QUESTION_TEXT_LENGTH, ' ');
            for (char a : {'A', 'B', 'C'}) {
                std::string ans = std::string("Answer ") + a;
                ans.resize(ANSWER_LENGTH, ' ');
                rec += ans;
            }
            rec += static_cast<char>('A' + (f + r) % 3);
            bytes += rec;
        }
        Put(QuestionFileName(f), bytes);
    }
}

void RemoteCaller() {
    Caller.LocalMode = 0;
    Caller.LocalDisplay = -1;
    Caller.AnsiActive = -1;
    Caller.AnsiGraphics = -1;
    Caller.ComPort = 1;
    Caller.ConnectRate = "38400";
    Caller.MinutesLeft = 60;
    Door.TimeLeft = 60;
    int16_t status = 0;
    M().line.ComOpen(1, status, 0, 0, 0, 3, 0);
    M().line.EnableCarrierSignal(true);
}

RandomSource ScriptedRandom(const uint8_t* data, size_t size) {
    // A small generator seeded from the input: the same input draws the same
    // questions, and the draw does not stall on a short repeating script.
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    for (size_t k = 0; k < size; ++k) seed = (seed ^ data[k]) * 0x100000001B3ull;
    auto state = std::make_shared<uint64_t>(seed | 1);
    return [state]() {
        uint64_t& x = *state;
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return static_cast<double>(x >> 11) * 0x1.0p-53;
    };
}

}  // namespace fuzz
