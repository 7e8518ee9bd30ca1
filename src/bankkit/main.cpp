// brimbank: the sysop's question-bank tool.
//   brimbank build SOURCE DIR   builds quesnu1..quesnu30 in DIR from SOURCE
//   brimbank print DIR          prints the bank in DIR in the source form
//   brimbank check DIR          checks the bank in DIR
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "bankkit/bank.h"
#include "usage/usage.h"

namespace {

int Usage() {
    std::cerr << usage::Brimbank;
    return 2;
}

int Report(const std::vector<bank::Problem>& problems) {
    for (const auto& p : problems) std::cerr << p.where << ": " << p.what << "\n";
    if (!problems.empty()) std::cerr << problems.size() << " problem(s) found\n";
    return problems.empty() ? 0 : 1;
}

std::vector<std::string> Places(const std::vector<bank::Question>& qs, bool source,
                                const std::string& sourceName) {
    std::vector<std::string> places;
    for (const auto& q : qs) {
        std::string p = bank::FileName(q.file) + " record " + std::to_string(q.record);
        if (source) p = sourceName + " line " + std::to_string(q.sourceLine) + " (" + p + ")";
        places.push_back(p);
    }
    return places;
}

std::vector<bank::Problem> CheckAll(const std::vector<bank::Question>& qs,
                                    const std::vector<std::string>& places) {
    std::vector<bank::Problem> problems;
    for (size_t i = 0; i < qs.size(); ++i) bank::CheckQuestion(qs[i], places[i], problems);
    bank::CheckDuplicates(qs, places, problems);
    return problems;
}

int Build(const std::string& source, const std::string& dir) {
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::cerr << "brimbank: cannot read " << source << "\n";
        return 1;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    std::vector<bank::Problem> problems;
    auto qs = bank::ParseSource(ss.str(), source, problems);
    if (qs.empty() && problems.empty()) problems.push_back({source, "no questions"});
    auto more = CheckAll(qs, Places(qs, true, source));
    problems.insert(problems.end(), more.begin(), more.end());
    if (!problems.empty()) {
        Report(problems);
        std::cerr << "brimbank: nothing written\n";
        return 1;
    }
    std::string error;
    if (!bank::WriteBank(qs, dir, error)) {
        std::cerr << "brimbank: " << error << "\n";
        return 1;
    }
    std::cout << "Wrote " << qs.size() << " questions in " << (qs.size() + 9) / 10
              << " files to " << dir << "\n";
    return 0;
}

int Print(const std::string& dir) {
    std::vector<bank::Problem> problems;
    auto qs = bank::ReadBank(dir, problems);
    std::cout << bank::FormatSource(qs);
    return Report(problems);
}

int Check(const std::string& dir) {
    std::vector<bank::Problem> problems;
    auto qs = bank::ReadBank(dir, problems);
    auto more = CheckAll(qs, Places(qs, false, ""));
    problems.insert(problems.end(), more.begin(), more.end());
    int rc = Report(problems);
    if (rc == 0) std::cout << qs.size() << " questions, no problems\n";
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    if (usage::AskedForHelp(argc, argv)) {
        std::cout << usage::Brimbank;
        return 0;
    }
    if (argc < 2) return Usage();
    std::string cmd = argv[1];
    if (cmd == "build" && argc == 4) return Build(argv[2], argv[3]);
    if (cmd == "print" && argc == 3) return Print(argv[2]);
    if (cmd == "check" && argc == 3) return Check(argv[2]);
    return Usage();
}
