// A caller who plays a whole game by what the screen shows, for the
// end-to-end runs that need many games (faults injected at every point of a
// game, many nodes at once); and checks that the door's shared files are
// well-formed after any run.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/PtyDoor.h"

namespace e2e {

// Types the one reply the door waits for, once for each prompt it shows:
// Enter at "Press (ENTER) to Continue", the answer at "[ ] Enter Choice"
// (right or wrong by the pattern, in turn), "y" at the top-ten question and
// at the league's.
// A reply is typed only when the cursor stands where the prompt leaves it
// and the door has sent something since the last reply, so a prompt still
// on the screen while the door moves on is never answered twice.
class ScriptedCaller {
public:
    explicit ScriptedCaller(PtyDoor& door, std::vector<bool> rightAnswers = {true});

    // One look at the screen; true when a reply was typed.
    bool Respond();

    // The score the answers given so far earn (the bonus question aside).
    int32_t Score() const { return score_; }
    int Answered() const { return answered_; }
    // Bytes the door had sent when the caller typed the Enter that closes
    // the top-ten list, after which the door records the play; 0 before.
    size_t ListClosedAt() const { return listClosedAt_; }
    // The rows of the league's top ten as the caller saw it, from its title
    // down; empty when it was not shown.
    const std::vector<std::string>& LeagueList() const { return leagueList_; }
    // Bytes the door had sent when the caller answered the top-ten question
    // (the play is recorded by then), and when the caller typed the reply
    // before it (the last wait before the top ten's update); 0 before.
    size_t TopTenAnsweredAt() const { return topTenAnsweredAt_; }
    size_t BeforeTopTenAt() const { return beforeTopTenAt_; }

private:
    PtyDoor& door_;
    std::vector<bool> right_;
    size_t repliedAt_ = SIZE_MAX;  // caller bytes at the last reply
    bool lastWasEnter_ = false;
    std::string lastKeys_;
    std::set<std::string> questions_;
    int answered_ = 0;
    int32_t score_ = 0;
    size_t listClosedAt_ = 0;
    std::vector<std::string> leagueList_;
    size_t previousReplyAt_ = 0;
    size_t topTenAnsweredAt_ = 0, beforeTopTenAt_ = 0;
};

// Plays until the door ends or the deadline; true when it ended.
bool PlayWholeGame(PtyDoor& door, ScriptedCaller& caller, int timeoutMs = 20000);

// One top-ten entry as the data file holds it.
struct TopTenEntry {
    int32_t score;
    std::string name;
};

// The data file "brimval.BUL" (11 lines: the bulletin's name, then ten
// " score ,name" lines, best first) and the plain and colour bulletins (14
// lines each) are whole, or all three absent. Gives the list.
::testing::AssertionResult TopTenWellFormed(const std::string& dir,
                                            std::vector<TopTenEntry>* list = nullptr);
// "qasked.dat", when there, is lines of "file,record" within the bank.
::testing::AssertionResult AskedLogWellFormed(const std::string& dir);
// "player.dat", when there, is whole entries of a quoted date line and a
// quoted name line. Gives the names.
::testing::AssertionResult PlayLogWellFormed(const std::string& dir,
                                             std::vector<std::string>* names = nullptr);

// One session's line of the session log.
struct SessionLine {
    std::string date, time, line, charset, name, end;
    int node = 0, answered = 0, right = 0, wrong = 0, minutes = 0;
    int32_t score = 0;
};
// Every line of the log at `path` is whole: a session's line in its exact
// form, or a notice's or an error's. Gives the sessions, oldest first.
::testing::AssertionResult SessionLogWellFormed(const std::string& path,
                                                std::vector<SessionLine>* sessions = nullptr);

// The drop file was replaced by the door (a new file, since the door writes
// through a temporary file and a rename) and reads as `original` with line
// 19, the minutes left, a number from 0 to the minutes given.
::testing::AssertionResult DoorSysWrittenBack(const std::string& path, uint64_t originalInode,
                                              const std::vector<std::string>& original);
uint64_t InodeOf(const std::string& path);

}  // namespace e2e
