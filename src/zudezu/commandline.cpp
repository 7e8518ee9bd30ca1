#include "zudezu/commandline.h"

#include <cctype>

#include "dropfile/textrules.h"

namespace commandline {

using dropfile::SameLetters;

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

bool HasWord(const std::string& line, const std::string& word) {
    for (const std::string& w : Words(line))
        if (SameLetters(w, word)) return true;
    return false;
}

bool IsLocal(const std::string& line) { return HasWord(line, "LOCAL"); }
bool IsFossil(const std::string& line) { return HasWord(line, "/FD"); }
bool IsLiteral(const std::string& line) { return HasWord(line, "/LITERAL"); }

IrqSwitch FindIrq(const std::string& line) {
    IrqSwitch irq;
    for (const std::string& w : Words(line)) {
        if (w.size() < 2 || (w[0] != '/' && w[0] != '*')) continue;
        const std::string rest = w.substr(1);
        const bool environment = SameLetters(rest, "%IRQ%");
        // Other switches ("/FD", "/UTF8") start with a mark too.
        if (!environment && !std::isdigit(static_cast<unsigned char>(rest[0]))) continue;
        irq.given = true;
        irq.usesEnvironment = environment;
        irq.digits = rest.substr(0, 2);
        return irq;
    }
    return irq;
}

Arguments FromArgv(int argc, const char* const* argv) {
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        a.given.push_back(arg);
        if (arg == "--check") {
            a.check = true;
            continue;
        }
        std::string* value = nullptr;
        if (arg == "--dropfile") {
            a.dropFileGiven = true;
            value = &a.dropFile;
        } else if (arg == "--node") {
            a.nodeGiven = true;
            value = &a.node;
        }
        if (value) {
            if (i + 1 < argc) {
                *value = argv[++i];
                a.given.push_back(*value);
            } else if (a.missingValue.empty()) {
                a.missingValue = arg;
            }
            continue;
        }
        if (!a.line.empty()) a.line += ' ';
        a.line += arg;
    }
    return a;
}

Arguments FromLine(const std::string& line) {
    Arguments a;
    a.line = line;
    return a;
}

}  // namespace commandline
