// The question bank: 30 files "quesnu1".."quesnu30" of ten 166-byte records,
// the random draw, and the asked-question log "qasked.dat".
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/files.h"

constexpr int QUESTION_FILES = 30;
constexpr int RECORDS_PER_FILE = 10;
constexpr int QUESTION_RECORD_LENGTH = 166;
constexpr int QUESTION_TEXT_LENGTH = 75;
constexpr int ANSWER_LENGTH = 30;

inline constexpr const char* ASKED_LOG = "qasked.dat";

struct QuestionRecord {
    std::string QuestionText;               // 75 characters, padded with blanks
    std::string AnswerA, AnswerB, AnswerC;  // 30 characters each
    std::string CorrectLetter;              // "A", "B" or "C"
};

// Splits one 166-byte record into its fields; a short record is padded with
// zero bytes, as a read past the end of a file gives them.
QuestionRecord ParseQuestionRecord(const std::string& bytes);
// A record that can be asked: some question text and a letter A, B or C.
bool IsAskable(const QuestionRecord& Question);

// "quesnu" + file number.
std::string QuestionFileName(int FileNumber);

// Numbers r with 0 <= r < 1, uniformly. Tests pass a scripted source.
using RandomSource = std::function<double()>;
// The game's source, seeded once from std::random_device.
RandomSource SystemRandomSource();

// A (file, record) pair, both counted from 1.
using QuestionPair = std::pair<int, int>;

// One game's draw. Remembers what it asked, so another node deleting the
// shared log cannot make it repeat a question, and what it found blank, so
// it never asks or loops on an empty record.
class QuestionDraw {
public:
    explicit QuestionDraw(RandomSource Random);

    // Before the first question: deletes the log left by the previous game
    // and forgets this game's pairs.
    void StartGame();

    // Picks an unasked, askable question, reads it and logs it as asked.
    // Pairs other nodes' games logged are avoided while any other question
    // is left; after that only this game's own are. Empty when this game has
    // asked every askable question of the bank.
    std::optional<QuestionRecord> DrawQuestion();

    const std::set<QuestionPair>& Asked() const { return asked_; }
    // The pair of the last question returned.
    QuestionPair LastPair() const { return last_; }

    // A question file the door's user may not read counts as missing for
    // the game;
    // what each such read met (error number, text), once a file, taken by
    // the caller to tell the sysop.
    struct Unreadable {
        int number;
        std::string what;
    };
    std::vector<Unreadable> TakeUnreadable();

private:
    // The pairs the log's line not ended yet names, as last parsed.
    std::set<QuestionPair> PendingPairs() const;
    // A pair drawn and its record, read.
    struct Drawn {
        QuestionPair pair;
        QuestionRecord question;
    };
    // Draws from the log as last parsed; nothing once the game has asked or
    // found blank every record of the bank.
    std::optional<Drawn> Choose();
    // The pair is logged now and, fresh questions remaining, not to be drawn.
    bool Avoided(const QuestionPair& pair) const;
    // Under the lock, for a pair another node logged meanwhile: a record
    // free of a question file already read, its own file's first.
    std::optional<Drawn> Neighbour(const QuestionPair& taken);
    // Takes the log's lock and reads what other nodes appended since the
    // last look, for Digest to parse. The log is held open for the game, so
    // only the new bytes are read; the entry this node appends comes too.
    void CatchUp();
    void Digest();
    // Under the lock: the pair drawn is in what CatchUp read.
    bool LoggedMeanwhile(const QuestionPair& pair);
    void Parse(std::string_view piece);
    // Each question file is read whole the first time the game draws from
    // it, so a question costs no open and no path search.
    std::optional<QuestionRecord> ReadRecord(const QuestionPair& Pair);

    RandomSource random_;
    std::set<QuestionPair> asked_;
    std::set<QuestionPair> unaskable_;
    QuestionPair last_{0, 0};

    // The log parsed up to its last whole line (or its end-of-file mark).
    struct LogParse {
        std::set<QuestionPair> pairs;
        int first = 0;        // a pair's first number, waiting for its second
        bool haveFirst = false;
        std::string line;     // the line not ended yet, as the line reader keeps it
        bool ended = false;   // past the end-of-file mark
    };
    files::SharedLog log_;
    LogParse parse_;
    std::string unparsed_;       // read under the lock, not parsed yet
    static constexpr size_t UNPARSED_LIMIT = 65536;
    // The question files' bytes as read this game; missing: not read yet.
    std::array<std::optional<std::string>, QUESTION_FILES> bank_;
    std::vector<Unreadable> unreadable_;
};
