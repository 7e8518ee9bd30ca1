// The check's findings: one line per problem, each saying what to do, and
// notes that ask for nothing.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace check {

class Report {
public:
    void Problem(const std::string& line);
    void Note(const std::string& line);
    size_t Problems() const { return problems_; }
    const std::vector<std::string>& Lines() const { return lines_; }
    // Every line, then the verdict for `dir`; the exit status.
    int Print(std::FILE* out, const std::string& dir) const;

private:
    std::vector<std::string> lines_;
    size_t problems_ = 0;
};

}  // namespace check
