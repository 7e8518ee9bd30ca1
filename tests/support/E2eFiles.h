// Small door installations made by the tests: a scratch directory, files in
// it, a DOOR.SYS of the kind a BBS writes today, question files and screens.
#pragma once
#include <string>
#include <vector>

namespace e2e {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes. With enter, the process works in
// it until then (the door opens its files in the current directory).
class ScratchDir {
public:
    explicit ScratchDir(bool enter = false);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    std::string previous_;  // working directory to go back to; empty when not entered
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);  // empty when missing
bool FileThere(const std::string& path);
// Lines ended by CR LF joined; each line gets its CR LF.
std::string CrLfLines(const std::vector<std::string>& lines);
// The file's lines split at CR LF (a last line without one counts).
std::vector<std::string> FileLines(const std::string& path);

// What the caller's BBS says in DOOR.SYS.
struct DoorSysCaller {
    std::string port = "COM1:";
    std::string rate = "38400";
    std::string name = "John Smith";
    int minutesLeft = 60;
    int node = 1;
};
// A full 52-line DOOR.SYS.
std::vector<std::string> DoorSysLines(const DoorSysCaller& caller = {});

// One 166-byte question record: text 75, answers 30 each, the letter.
std::string QuestionRecord(const std::string& text, const std::string& a, const std::string& b,
                           const std::string& c, char correct);

// The question text and the right letter of question (file, record) in the
// files MakeQuestionBank writes: "Question F-R: which is right?" with the
// right answer at letter 'A' + (F + R) % 3.
std::string QuestionText(int file, int record);
char RightLetter(int file, int record);
std::string AnswerText(int file, int record, char letter);
// quesnu1 to quesnu30, ten records each, in dir.
void MakeQuestionBank(const std::string& dir);

// open.ans, instruct.ans and main.ans: short ANSI screens with a marker word
// each ("OPENING", "INSTRUCTIONS", "BOARD") and the board's labels.
void MakeScreens(const std::string& dir);

// brimval.cfg with the drop-file path, BBS name, sysop and questions a day.
void MakeConfig(const std::string& dir, const std::string& dropPath,
                const std::string& bbsName = "Night Owl BBS", int questions = 3);

// One node of a door directory that several share: dir/nodeN/DOOR.SYS for
// `who` (its node number made n) and dir/nodeN.cfg naming it, with
// `questions` a day. Gives the configuration's name, for the door's command
// line in dir.
std::string MakeNode(const std::string& dir, int n, DoorSysCaller who, int questions);

}  // namespace e2e
