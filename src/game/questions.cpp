// The question bank and the draw.
#include "game/questions.h"

#include <unistd.h>

#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "os/doorfault.h"
#include "files/files.h"

namespace {

constexpr int16_t PLACE_DELETE_LOG = 1202;
constexpr int16_t PLACE_READ_QUESTION = 1203;
constexpr int16_t PLACE_APPEND_LOG = 1204;

// Random pairs tried before the draw picks among the pairs still free, so a
// nearly exhausted bank (or a source that keeps giving the same pair) cannot
// keep it drawing for ever.
constexpr int RANDOM_TRIES = 1000;

constexpr int BANK_SIZE = QUESTION_FILES * RECORDS_PER_FILE;

// Whole part of r x n, kept inside 0..n-1 whatever the source gives.
int Scale(double r, int n) {
    int k = static_cast<int>(r * n);
    if (k < 0) return 0;
    if (k >= n) return n - 1;
    return k;
}

// The decimal integer at the start of a log item (blanks around ignored);
// 0 when there is none.
int LogNumber(const std::string& item) {
    size_t i = item.find_first_not_of(" \t");
    if (i == std::string::npos) return 0;
    bool negative = false;
    if (item[i] == '-' || item[i] == '+') negative = item[i++] == '-';
    long value = 0;
    while (i < item.size() && item[i] >= '0' && item[i] <= '9' && value < 100000)
        value = value * 10 + (item[i++] - '0');
    return static_cast<int>(negative ? -value : value);
}

}  // namespace

QuestionRecord ParseQuestionRecord(const std::string& bytes) {
    std::string r = bytes.substr(0, QUESTION_RECORD_LENGTH);
    r.resize(QUESTION_RECORD_LENGTH, '\0');
    QuestionRecord q;
    q.QuestionText = r.substr(0, QUESTION_TEXT_LENGTH);
    q.AnswerA = r.substr(75, ANSWER_LENGTH);
    q.AnswerB = r.substr(105, ANSWER_LENGTH);
    q.AnswerC = r.substr(135, ANSWER_LENGTH);
    q.CorrectLetter = r.substr(165, 1);
    return q;
}

bool IsAskable(const QuestionRecord& Question) {
    bool hasText =
        Question.QuestionText.find_first_not_of(std::string(" \0", 2)) != std::string::npos;
    const std::string& l = Question.CorrectLetter;
    return hasText && (l == "A" || l == "B" || l == "C");
}

std::string QuestionFileName(int FileNumber) { return "quesnu" + std::to_string(FileNumber); }

namespace {

// The kernel's randomness. The default device asks the processor first,
// and in a virtual machine each such question traps to the hypervisor.
std::unique_ptr<std::random_device> KernelRandom() {
    try {
        return std::make_unique<std::random_device>("getentropy");
    } catch (const std::exception&) {
        return std::make_unique<std::random_device>();
    }
}

}  // namespace

RandomSource SystemRandomSource() {
    // Seeded at the first draw: the kernel is not asked before the caller
    // has had a first byte.
    auto engine = std::make_shared<std::optional<std::mt19937_64>>();
    return [engine]() {
        if (!*engine) {
            // One question to the kernel for the whole seed.
            uint32_t words[4];
            if (::getentropy(words, sizeof words) != 0) {
                std::unique_ptr<std::random_device> device = KernelRandom();
                for (uint32_t& w : words) w = (*device)();
            }
            std::seed_seq seed(std::begin(words), std::end(words));
            engine->emplace(seed);
        }
        // 53 random bits as a fraction, so the result is always below 1.
        return static_cast<double>((**engine)() >> 11) * 0x1.0p-53;
    };
}

QuestionDraw::QuestionDraw(RandomSource Random)
    : random_(std::move(Random)), log_(ASKED_LOG, PLACE_APPEND_LOG) {}

void QuestionDraw::StartGame() {
    asked_.clear();
    unaskable_.clear();
    last_ = {0, 0};
    log_.Close();
    parse_ = LogParse{};
    bank_ = {};
    try {
        files::Remove(ASKED_LOG, PLACE_DELETE_LOG);
    } catch (const DoorFault& f) {
        // None yet today, or another node starting a game at the same moment
        // got there first.
        if (f.Number() != err::FileNotFound) throw;
    }
}

namespace {

// The longest line the log's items are taken from; the rest of a longer
// line is ignored, as a line reader of this length gives it.
constexpr size_t LOG_LINE_LIMIT = 4096;

// Numbers separated by commas or line ends, taken two by two, across lines.
void TakeLine(std::string line, std::set<QuestionPair>& pairs, int& first, bool& haveFirst) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > LOG_LINE_LIMIT) line.resize(LOG_LINE_LIMIT);
    auto take = [&](const std::string& item) {
        int number = LogNumber(item);
        if (!haveFirst) {
            first = number;
            haveFirst = true;
            return;
        }
        haveFirst = false;
        // Only pairs that name a record of the bank count: a damaged log must
        // not use up the draw with pairs no question has.
        if (first >= 1 && first <= QUESTION_FILES && number >= 1 && number <= RECORDS_PER_FILE)
            pairs.insert({first, number});
    };
    std::string item;
    bool pending = false;
    for (char c : line + "\n") {
        if (c == ',' || c == '\r' || c == '\n') {
            if (pending || c == ',') take(item);
            item.clear();
            pending = false;
        } else {
            item += c;
            pending = true;
        }
    }
}

}  // namespace

void QuestionDraw::CatchUp() {
    // Parsed as it is read, so memory stays flat however long the log is.
    log_.Lock([this]() { parse_ = LogParse{}; }, [this](std::string_view piece) { Parse(piece); });
}

void QuestionDraw::Parse(std::string_view piece) {
    // Whole lines are parsed once; the line not ended yet (another node's
    // entry being written, or a torn one) counts as the log's last line for
    // this draw only.
    LogParse& p = parse_;
    for (char c : piece) {
        if (p.ended) return;
        if (c == files::DOS_EOF) {
            p.ended = true;
        } else if (c == '\n') {
            TakeLine(std::move(p.line), p.pairs, p.first, p.haveFirst);
            p.line.clear();
        } else if (p.line.size() <= LOG_LINE_LIMIT) {
            p.line += c;  // one more for the CR of a CR LF end
        }
    }
}

std::set<QuestionPair> QuestionDraw::LoggedPairs() const {
    const LogParse& p = parse_;
    std::set<QuestionPair> pairs = p.pairs;
    if (!p.line.empty()) {
        int first = p.first;
        bool haveFirst = p.haveFirst;
        TakeLine(p.line, pairs, first, haveFirst);
    }
    return pairs;
}

std::optional<QuestionRecord> QuestionDraw::ReadRecord(const QuestionPair& Pair) {
    // Only the records the draw uses are read. A missing file is not
    // created and a record past the end is not asked.
    std::optional<std::string>& file = bank_.at(static_cast<size_t>(Pair.first - 1));
    if (!file) {
        try {
            file = files::ReadAt(QuestionFileName(Pair.first), PLACE_READ_QUESTION, 0,
                                 static_cast<size_t>(RECORDS_PER_FILE) * QUESTION_RECORD_LENGTH)
                       .value_or(std::string());
        } catch (const DoorFault& f) {
            // A file kept from the door's user is as good as missing: the
            // caller plays on with the rest of the bank. Anything else that is
            // no file (a FIFO, a device) still ends the door with its error.
            if (f.Number() != err::PermissionDenied) throw;
            file = std::string();
            unreadable_.push_back({f.Number(), f.what()});
        }
    }
    const size_t at = static_cast<size_t>(Pair.second - 1) * QUESTION_RECORD_LENGTH;
    if (at >= file->size()) return std::nullopt;
    return ParseQuestionRecord(file->substr(at, QUESTION_RECORD_LENGTH));
}

std::vector<QuestionDraw::Unreadable> QuestionDraw::TakeUnreadable() {
    std::vector<Unreadable> taken;
    taken.swap(unreadable_);
    return taken;
}

std::optional<QuestionDraw::Drawn> QuestionDraw::Choose() {
    // Out of the draw for good: this game's pairs and records found blank.
    std::set<QuestionPair> excluded = asked_;
    excluded.insert(unaskable_.begin(), unaskable_.end());
    // Other nodes' games share the log; their pairs are avoided only while
    // fresh questions remain, so a busy board never ends a game early.
    std::set<QuestionPair> avoided = excluded;
    for (const QuestionPair& p : LoggedPairs()) avoided.insert(p);

    for (;;) {
        if (static_cast<int>(excluded.size()) >= BANK_SIZE) return std::nullopt;
        const std::set<QuestionPair>& out =
            static_cast<int>(avoided.size()) < BANK_SIZE ? avoided : excluded;

        QuestionPair pair{0, 0};
        for (int tries = 0; tries < RANDOM_TRIES; ++tries) {
            int f = Scale(random_(), QUESTION_FILES) + 1;
            int n = Scale(random_(), RECORDS_PER_FILE) + 1;
            if (!out.count({f, n})) {
                pair = {f, n};
                break;
            }
        }
        if (pair.first == 0) {
            std::vector<QuestionPair> free;
            for (int f = 1; f <= QUESTION_FILES; ++f)
                for (int n = 1; n <= RECORDS_PER_FILE; ++n)
                    if (!out.count({f, n})) free.push_back({f, n});
            pair = free[static_cast<size_t>(Scale(random_(), static_cast<int>(free.size())))];
        }

        std::optional<QuestionRecord> question = ReadRecord(pair);
        if (!question || !IsAskable(*question)) {
            unaskable_.insert(pair);
            excluded.insert(pair);
            avoided.insert(pair);
            continue;
        }
        return Drawn{pair, std::move(*question)};
    }
}

bool QuestionDraw::Avoided(const QuestionPair& pair) const {
    const std::set<QuestionPair> logged = LoggedPairs();
    if (!logged.count(pair)) return false;
    std::set<QuestionPair> avoided = asked_;
    avoided.insert(unaskable_.begin(), unaskable_.end());
    avoided.insert(logged.begin(), logged.end());
    return static_cast<int>(avoided.size()) < BANK_SIZE;
}

std::optional<QuestionRecord> QuestionDraw::DrawQuestion() {
    // Drawn from the log as the last entry found it, so the lock is held
    // only for a look at what other nodes appended since and the entry; a
    // pair one of them logged meanwhile is drawn again under the lock, so it
    // is never asked twice on the board while fresh questions remain.
    struct Unlocking {
        files::SharedLog& log;
        ~Unlocking() { log.Unlock(); }
    } unlocking{log_};
    std::optional<Drawn> drawn = Choose();
    if (!drawn) return std::nullopt;
    CatchUp();
    if (Avoided(drawn->pair)) drawn = Choose();
    if (!drawn) return std::nullopt;
    const QuestionPair pair = drawn->pair;
    log_.Append(std::to_string(pair.first) + "," + std::to_string(pair.second) + "\r\n");
    log_.Unlock();
    asked_.insert(pair);
    last_ = pair;
    return std::move(drawn->question);
}
