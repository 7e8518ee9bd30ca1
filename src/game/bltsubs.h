// BLTSUBS: the top-ten list, its ".BUL" data file, and the plain and colour
// bulletins the BBS shows.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int TOP_TEN = 10;
// Longest name a bulletin line shows: longer ones are cut so that the score
// column stays where it is.
constexpr size_t BULLETIN_NAME_WIDTH = 42;

// Entry 1 (the best) is index 0. Fresh entries: score 0, empty name.
struct TopTenList {
    std::array<int32_t, TOP_TEN> TopScores{};
    std::array<std::string, TOP_TEN> TopNames{};
};

// The plain bulletin's name as line 1 of the data file gives it.
extern std::string TopTenBulletinName;

// The plain bulletin's name as the data file's first line gives it.
std::string BulletinNameIn(const std::string& DataFileBytes);

// The plain bulletin a fresh data file names: ProgramShortName + ".BLT".
std::string FreshBulletinName();

// ProgramShortName, trimmed, + ".BUL".
std::string TopTenDataFileName();
// The G rule: the colour bulletin's name from the plain one's.
std::string ColourBulletinName(const std::string& PlainName);

// The lock file beside the data file: ProgramShortName + ".BUL.lock".
std::string TopTenLockFileName();
// The bulletins' own lock, beside it: ProgramShortName + ".BUL.bulletins.lock".
std::string BulletinLockFileName();

// Reads the list under the top-ten lock; creates the data file when missing
// or shorter than 10 bytes. A data file that cannot be parsed (fewer than 11
// lines, a score out of range) is moved aside to a name of its own
// ("brimval.BUL.damaged-<date>-<time>-<pid>"), logged in ZUDEZU.ERR, and a
// fresh list takes its place.
TopTenList LoadTopTen();
// Offers the caller's score to the list and rewrites all three files: the
// data file's read-modify-write under the top-ten lock so that no node's
// score is lost, then, with that lock let go so that the next node need not
// wait for them, the two bulletins from the data file as it then stands.
void UpdateTopTen(int32_t Score);
// Sets the caller's entry to the score and re-sorts, the same way.
void SetTopTenScore(int32_t Score);
// Replaces the data file with the list (flushed, renamed, the rename made
// durable): all the next node must find. The caller holds the top-ten lock.
void WriteTopTen(const TopTenList& List);
// The bulletins are made from the data file under a lock of their own, both
// written and flushed before either is replaced. A node that finds that lock
// taken leaves them to its holder, who looks at the data file again after
// letting go and makes them anew if it changed, so an older list never
// replaces a newer one and no game waits for another's bulletins. A
// bulletin that cannot be written for another reason than a full disk is
// logged and skipped.
// At start: bulletins that do not show the data file's list (a door killed
// between the two steps, a bulletin named anew in the data file) are made
// again; nothing is written when they do.
void RepairBulletins();
// "Y" (any case) asks the caller first; then shows the plain bulletin (or
// says the list cannot be found when the bulletin is missing).
void TopTenPrompt(const std::string& Ask);
// A bulletin's first 14 lines as the caller sees the list (each line in the
// colour bulletin's colour), then "Press ENTER".
void ShowBulletin(const std::vector<std::string>& Lines);

// The three files' lines for a list at a date (MM-DD-YYYY) and time (HH:MM).
std::vector<std::string> PlainBulletinLines(const TopTenList& List, const std::string& Date,
                                            const std::string& Time);
std::vector<std::string> ColourBulletinLines(const TopTenList& List, const std::string& Date,
                                             const std::string& Time);
std::vector<std::string> DataFileLines(const TopTenList& List);
