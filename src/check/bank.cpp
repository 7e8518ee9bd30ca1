/*
 * Tries the records of each question file and sorts the failures into three kinds. Files that are
 * absent are gathered for one closing line, a DoorFault gives its file a line at once, and records
 * that cannot be asked are joined into runs on one line per file. A failure in one file never
 * stops the look at the next.
 */
#include "check/bank.h"

#include <optional>
#include <string>
#include <vector>

#include "check/access.h"
#include "files/files.h"
#include "game/questions.h"
#include "os/doorfault.h"

namespace check {

namespace {

constexpr int16_t BankPlace = 1203;  // where the draw reads a record
const char* const Rebuild =
    "copy the bank from /usr/share/brimvale/door, or build it (brimbank build SOURCE .)";

std::string List(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

// "3, 5 to 10": record numbers in order, runs joined.
std::string Runs(const std::vector<int>& numbers) {
    // For 3, 5, 6, 7 the first pass leaves j at i and gives "3"; the second moves j on to the 7
    // and gives "5 to 7". The numbers must ascend, as the record loop below supplies them.
    std::vector<std::string> runs;
    for (size_t i = 0; i < numbers.size();) {
        size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        runs.push_back(j == i ? std::to_string(numbers[i])
                              : std::to_string(numbers[i]) + " to " + std::to_string(numbers[j]));
        i = j + 1;
    }
    return List(runs);
}

}  // namespace

void CheckQuestionBank(Report& found) {
    std::vector<std::string> missing;
    for (int file = 1; file <= QUESTION_FILES; ++file) {
        const std::string name = QuestionFileName(file);
        std::vector<int> unaskable;
        try {
            for (int record = 1; record <= RECORDS_PER_FILE; ++record) {
                // Records count from 1 but offsets from 0: with the 166 bytes the message below
                // names, record 3 starts at 332.
                const std::optional<std::string> bytes = files::ReadAt(
                    name, BankPlace,
                    static_cast<off_t>(record - 1) * static_cast<off_t>(QUESTION_RECORD_LENGTH),
                    QUESTION_RECORD_LENGTH);
                // The break keeps an absent file from being listed once per record.
                if (!bytes) {
                    missing.push_back(name);
                    break;
                }
                // An empty read is not parsed but counted as unaskable, which is why the message
                // also speaks of a file that is too short.
                if (bytes->empty() || !IsAskable(ParseQuestionRecord(*bytes)))
                    unaskable.push_back(record);
            }
        } catch (const DoorFault& f) {
            // The fault stands for the whole file: the continue below passes over any unaskable
            // records gathered before it.
            found.Problem("question file " + name + ": " + f.what() + ": the game cannot read it; " +
                          (f.Number() == err::PermissionDenied
                               ? "let " + RunningUser() + " read it (chmod a+r " + name + ")"
                               : std::string(Rebuild)));
            continue;
        }
        if (!unaskable.empty())
            found.Problem("question file " + name + ": record" + (unaskable.size() == 1 ? " " : "s ") +
                          Runs(unaskable) +
                          " cannot be asked (no question, no answer letter A, B or C, or the file "
                          "is too short for ten records of 166 bytes): " + Rebuild);
    }
    // Only absent files count here. With 29 absent and one unreadable, the list of names is
    // printed instead, beside the unreadable file's own line.
    if (missing.size() == static_cast<size_t>(QUESTION_FILES)) {
        found.Problem("question bank: none of quesnu1 to quesnu30 is in " + DoorDirectory() +
                      ", so callers get no questions: " + Rebuild);
    } else if (!missing.empty()) {
        found.Problem("question bank: " + List(missing) + (missing.size() == 1 ? " is" : " are") +
                      " missing from " + DoorDirectory() + ": " + Rebuild);
    }
}

}  // namespace check
