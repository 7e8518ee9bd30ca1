#include "support/E2eFiles.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {

ScratchDir::ScratchDir(bool enter) {
    std::string pattern = (std::filesystem::temp_directory_path() / "brimval-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    if (enter) {
        previous_ = std::filesystem::current_path().string();
        std::filesystem::current_path(path_);
    }
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    if (!previous_.empty()) std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out << bytes;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool FileThere(const std::string& path) { return std::filesystem::exists(path); }

std::string CrLfLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

std::vector<std::string> FileLines(const std::string& path) {
    std::string bytes = ReadFile(path);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(start));
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::vector<std::string> DoorSysLines(const DoorSysCaller& c) {
    return {
        c.port,                         // 1 port
        c.rate,                         // 2 connect rate
        "8",                            // 3 data bits
        std::to_string(c.node),         // 4 node
        "115200",                       // 5 locked rate
        "Y",                            // 6 local display
        "N",                            // 7 printer
        "N",                            // 8 page bell
        "N",                            // 9 caller alarm
        c.name,                         // 10
        "Springfield, OR",              // 11
        "541-555-0100",                 // 12
        "541-555-0199",                 // 13
        "SECRET",                       // 14 password
        "100",                          // 15 security
        "42",                           // 16 times on
        "12-01-26",                     // 17 last call
        std::to_string(c.minutesLeft * 60),  // 18 seconds left
        std::to_string(c.minutesLeft),  // 19 minutes left
        "GR",                           // 20 graphics
        "24",                           // 21 screen length
        "N",                            // 22 expert
        "1,2,3",                        // 23 conferences
        "1",                            // 24 conference
        "12-31-99",                     // 25 expiration
        "17",                           // 26 record number
        "Z",                            // 27 protocol
        "5",                            // 28 uploads
        "9",                            // 29 downloads
        "0",                            // 30 kb today
        "9999",                         // 31 kb limit
        "01-01-70",                     // 32 birth date
        "/bbs/main",                    // 33
        "/bbs/gen",                     // 34
        "Sam Sysop",                    // 35 sysop name
        "Smithy",                       // 36 alias
        "02:00",                        // 37 event
        "Y",                            // 38 error correcting
        "Y",                            // 39
        "Y",                            // 40
        "7",                            // 41 colour
        "0",                            // 42 credits
        "12-01-26",                     // 43 last scan
        "11:55",                        // 44 logon time
        "20:15",                        // 45 last call time
        "100",                          // 46 file limit
        "0",                            // 47 files today
        "120",                          // 48 kb up
        "340",                          // 49 kb down
        "Likes trivia",                 // 50 comment
        "3",                            // 51 doors
        "4",                            // 52 messages
    };
}

namespace {
std::string Pad(const std::string& s, size_t width) {
    std::string out = s.substr(0, width);
    out.resize(width, ' ');
    return out;
}
}  // namespace

std::string QuestionRecord(const std::string& text, const std::string& a, const std::string& b,
                           const std::string& c, char correct) {
    return Pad(text, 75) + Pad(a, 30) + Pad(b, 30) + Pad(c, 30) + std::string(1, correct);
}

std::string QuestionText(int file, int record) {
    return "Question " + std::to_string(file) + "-" + std::to_string(record) +
           ": which is right?";
}

char RightLetter(int file, int record) { return static_cast<char>('A' + (file + record) % 3); }

std::string AnswerText(int file, int record, char letter) {
    return std::string(1, letter) + ") " +
           (letter == RightLetter(file, record) ? "the right one" : "a wrong one") + " " +
           std::to_string(file) + "-" + std::to_string(record);
}

void MakeQuestionBank(const std::string& dir) {
    for (int f = 1; f <= 30; ++f) {
        std::string bytes;
        for (int r = 1; r <= 10; ++r) {
            bytes += QuestionRecord(QuestionText(f, r), AnswerText(f, r, 'A'),
                                    AnswerText(f, r, 'B'), AnswerText(f, r, 'C'),
                                    RightLetter(f, r));
        }
        WriteFile(dir + "/quesnu" + std::to_string(f), bytes);
    }
}

void MakeScreens(const std::string& dir) {
    const std::string esc = "\x1b";
    // No clear of their own: the door clears before it shows a screen.
    WriteFile(dir + "/open.ans", esc + "[1;33;40m" + esc + "[3;30HOPENING" +
                                     esc + "[5;20HBrimvale Trivia" + esc + "[0m\r\n");
    WriteFile(dir + "/instruct.ans",
              esc + "[1;37;40mINSTRUCTIONS\r\nAnswer A, B or C.\r\n" + esc + "[0m");
    WriteFile(dir + "/main.ans", esc + "[1;36;40mBOARD" + esc + "[5;3HQuestion:" +
                                     esc + "[17;3HRight:" + esc + "[17;50HQuestions left:" +
                                     esc + "[19;3HWrong:" + esc + "[19;50HScore:" + esc +
                                     "[0m");
}

void MakeConfig(const std::string& dir, const std::string& dropPath, const std::string& bbsName,
                int questions) {
    WriteFile(dir + "/brimval.cfg",
              CrLfLines({dropPath, bbsName, "Sam", "Sysop", std::to_string(questions)}));
}

std::string MakeNode(const std::string& dir, int n, DoorSysCaller who, int questions) {
    const std::string sub = dir + "/node" + std::to_string(n);
    std::filesystem::create_directories(sub);
    who.node = n;
    WriteFile(sub + "/DOOR.SYS", CrLfLines(DoorSysLines(who)));
    const std::string cfg = "node" + std::to_string(n) + ".cfg";
    WriteFile(dir + "/" + cfg,
              CrLfLines({sub + "/DOOR.SYS", "Night Owl BBS", "Sam", "Sysop", std::to_string(questions)}));
    return cfg;
}

}  // namespace e2e
