#include "bankkit/bank.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "toolkit/replace.h"

namespace bank {

namespace {

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::string RightTrim(const std::string& s) {
    size_t e = s.find_last_not_of(' ');
    return e == std::string::npos ? "" : s.substr(0, e + 1);
}

std::string Pad(const std::string& s, size_t width) {
    std::string out = s.substr(0, width);
    out.resize(width, ' ');
    return out;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

}  // namespace

std::string FileName(int file) { return "quesnu" + std::to_string(file); }

std::vector<Question> ParseSource(const std::string& text, const std::string& sourceName,
                                  std::vector<Problem>& problems) {
    std::vector<Question> out;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    Question cur;
    int have = 0;  // fields seen in the current block: Q A B C Right
    auto where = [&](int n) { return sourceName + " line " + std::to_string(n); };
    auto finish = [&]() {
        if (have == 0) return;
        if (have != 5) {
            problems.push_back({where(cur.sourceLine),
                                "incomplete question: needs Q:, A:, B:, C: and Right: lines"});
        } else {
            out.push_back(cur);
        }
        cur = Question{};
        have = 0;
    };
    static const char* keys[] = {"Q:", "A:", "B:", "C:", "Right:"};
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string t = Trim(line);
        if (t.empty() || t[0] == '#') {
            if (t.empty()) finish();
            continue;
        }
        int key = -1;
        for (int k = 0; k < 5; ++k) {
            if (line.rfind(keys[k], 0) == 0) key = k;
        }
        if (key < 0) {
            problems.push_back({where(lineNo), "expected Q:, A:, B:, C: or Right:"});
            continue;
        }
        if (key != have) {
            problems.push_back({where(lineNo), std::string("expected ") + keys[have < 5 ? have : 0]});
            continue;
        }
        std::string value = line.substr(std::strlen(keys[key]));
        if (!value.empty() && value[0] == ' ') value.erase(0, 1);
        value = RightTrim(value);
        if (key == 0) cur.sourceLine = lineNo;
        switch (key) {
            case 0: cur.text = value; break;
            case 1: cur.a = value; break;
            case 2: cur.b = value; break;
            case 3: cur.c = value; break;
            case 4: cur.right = Trim(value); break;
        }
        ++have;
        if (have == 5) finish();
    }
    finish();
    for (size_t i = 0; i < out.size(); ++i) {
        out[i].file = static_cast<int>(i / RecordsPerFile) + 1;
        out[i].record = static_cast<int>(i % RecordsPerFile) + 1;
    }
    if (out.size() > static_cast<size_t>(Files * RecordsPerFile)) {
        problems.push_back({sourceName, "more than " + std::to_string(Files * RecordsPerFile) +
                                            " questions; the bank holds 300"});
    }
    return out;
}

std::string FormatSource(const std::vector<Question>& questions) {
    std::string out;
    int lastFile = 0;
    for (const Question& q : questions) {
        if (q.file != lastFile) {
            if (!out.empty()) out += "\n";
            out += "# " + FileName(q.file) + "\n";
            lastFile = q.file;
        } else {
            out += "\n";
        }
        out += "Q: " + q.text + "\n";
        out += "A: " + q.a + "\n";
        out += "B: " + q.b + "\n";
        out += "C: " + q.c + "\n";
        out += "Right: " + q.right + "\n";
    }
    return out;
}

std::string PackRecord(const Question& q) {
    std::string r = Pad(q.text, QuestionWidth) + Pad(q.a, AnswerWidth) + Pad(q.b, AnswerWidth) +
                    Pad(q.c, AnswerWidth);
    r += q.right.empty() ? ' ' : q.right[0];
    return r;
}

Question UnpackRecord(const std::string& bytes) {
    Question q;
    q.text = RightTrim(bytes.substr(0, QuestionWidth));
    q.a = RightTrim(bytes.substr(75, AnswerWidth));
    q.b = RightTrim(bytes.substr(105, AnswerWidth));
    q.c = RightTrim(bytes.substr(135, AnswerWidth));
    char letter = bytes[165];
    q.right = letter == ' ' ? std::string() : std::string(1, letter);
    return q;
}

void CheckQuestion(const Question& q, const std::string& where, std::vector<Problem>& problems) {
    auto blankOrNul = [](const std::string& s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\0'; });
    };
    if (blankOrNul(q.text) && blankOrNul(q.a) && blankOrNul(q.b) && blankOrNul(q.c)) {
        problems.push_back({where, "blank record"});
        return;
    }
    if (blankOrNul(q.text)) problems.push_back({where, "the question is blank"});
    if (q.text.size() > QuestionWidth)
        problems.push_back({where, "question longer than 75 characters (" +
                                       std::to_string(q.text.size()) + ")"});
    const std::pair<const char*, const std::string*> answers[] = {
        {"A", &q.a}, {"B", &q.b}, {"C", &q.c}};
    for (auto& [letter, text] : answers) {
        if (blankOrNul(*text))
            problems.push_back({where, std::string("answer ") + letter + " is blank"});
        if (text->size() > AnswerWidth)
            problems.push_back({where, std::string("answer ") + letter +
                                           " longer than 30 characters (" +
                                           std::to_string(text->size()) + ")"});
    }
    if (q.right != "A" && q.right != "B" && q.right != "C") {
        std::string shown = q.right.empty() ? "nothing" : "\"" + q.right + "\"";
        if (q.right.size() == 1 && (q.right[0] == '\0' || !std::isprint(static_cast<unsigned char>(q.right[0]))))
            shown = "code " + std::to_string(static_cast<unsigned char>(q.right[0]));
        problems.push_back({where, "the right letter is " + shown + ", not A, B or C"});
    }
}

void CheckDuplicates(const std::vector<Question>& questions,
                     const std::vector<std::string>& places, std::vector<Problem>& problems) {
    std::map<std::string, size_t> seen;
    for (size_t i = 0; i < questions.size(); ++i) {
        std::string key = Lower(Trim(questions[i].text));
        if (key.empty()) continue;
        auto [it, fresh] = seen.emplace(key, i);
        if (!fresh) problems.push_back({places[i], "same question as " + places[it->second]});
    }
}

std::vector<Question> ReadBank(const std::string& dir, std::vector<Problem>& problems) {
    std::vector<Question> out;
    for (int f = 1; f <= Files; ++f) {
        std::string name = FileName(f);
        std::string bytes;
        if (!ReadFile(dir + "/" + name, bytes)) {
            problems.push_back({name, "file missing"});
            continue;
        }
        size_t full = bytes.size() / RecordSize;
        if (full < static_cast<size_t>(RecordsPerFile))
            problems.push_back({name, "holds " + std::to_string(full) + " records, not 10"});
        for (int r = 1; r <= RecordsPerFile && static_cast<size_t>(r) <= full; ++r) {
            Question q = UnpackRecord(bytes.substr((r - 1) * RecordSize, RecordSize));
            q.file = f;
            q.record = r;
            out.push_back(q);
        }
    }
    return out;
}

bool WriteBank(const std::vector<Question>& questions, const std::string& dir,
               std::string& error) {
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        error = "cannot create " + dir + ": " + std::strerror(errno);
        return false;
    }
    // What a build killed half way left beside the bank's files.
    toolkit::SweepLeftovers(dir);
    std::vector<std::string> contents(Files);
    int lastFile = 0;
    for (const Question& q : questions) {
        contents[q.file - 1] += PackRecord(q);
        lastFile = std::max(lastFile, q.file);
    }
    // Every file is whole on disk before any is put in place.
    std::vector<std::string> paths, bytes;
    for (int f = 1; f <= lastFile; ++f) {
        paths.push_back(dir + "/" + FileName(f));
        bytes.push_back(contents[f - 1]);
    }
    return toolkit::ReplaceFiles(paths, bytes, error);
}

}  // namespace bank
