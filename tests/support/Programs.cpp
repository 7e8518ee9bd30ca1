#include "support/Programs.h"

#include <cstdlib>
#include <sstream>

namespace e2e {

std::string ProgramDir() {
    if (const char* dir = std::getenv("BRIM_PROGRAM_DIR"); dir && *dir) return dir;
    return BRIM_BIN_DIR;
}

std::vector<std::string> ProgramArgv(const std::string& name) {
    std::vector<std::string> words;
    if (const char* wrapper = std::getenv("BRIM_EXEC_WRAPPER")) {
        std::istringstream in(wrapper);
        for (std::string word; in >> word;) words.push_back(word);
    }
    words.push_back(ProgramDir() + "/" + name);
    return words;
}

std::string ProgramCommand(const std::string& name) {
    std::string command;
    for (const std::string& word : ProgramArgv(name)) command += (command.empty() ? "" : " ") + word;
    return command;
}

}  // namespace e2e
