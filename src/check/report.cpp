/*
 * Keeps the findings as finished lines, problems ahead of notes, and turns the number of problems
 * into the exit status.
 */
#include "check/report.h"

#include <cstddef>

namespace check {

void Report::Problem(const std::string& line) {
    // The problems come first; a short screen (instbrim's) shows the first.
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(problems_), line);
    // The count is also the index where the notes begin: with one problem and one note, a second
    // problem goes in at 1, between them.
    ++problems_;
}

void Report::Note(const std::string& line) { lines_.push_back("note: " + line); }

int Report::Print(std::FILE* out, const std::string& dir) const {
    for (const std::string& line : lines_) std::fprintf(out, "%s\n", line.c_str());
    if (problems_ == 0) {
        std::fprintf(out, "brimval --check: all is well in %s\n", dir.c_str());
    } else {
        std::fprintf(out, "brimval --check: %zu problem%s in %s\n", problems_,
                     problems_ == 1 ? "" : "s", dir.c_str());
    }
    std::fflush(out);
    // Notes alone still give 0.
    return problems_ == 0 ? 0 : 1;
}

}  // namespace check
