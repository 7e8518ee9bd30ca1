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
    // None yet today, or another node starting a game at the same moment
    // got there first: nothing to delete.
    files::RemoveIfThere(ASKED_LOG, PLACE_DELETE_LOG);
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
    // Under the lock the new bytes are only kept (and looked through for the
    // pair drawn); they are parsed once it is let go. A long stretch of them
    // is parsed as it comes, so memory stays flat however long the log is.
    log_.Lock(
        [this]() {
            unparsed_.clear();
            parse_ = LogParse{};
        },
        [this](std::string_view piece) {
            unparsed_ += piece;
            if (unparsed_.size() >= UNPARSED_LIMIT) Digest();
        });
}

void QuestionDraw::Digest() {
    Parse(unparsed_);
    unparsed_.clear();
}

namespace {

// One to four digits at `at`, moved past; -1 for anything else, which the
// line reader takes.
int CanonicalNumber(std::string_view text, size_t& at) {
    int value = 0;
    size_t digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 5) {
        value = value * 10 + (text[at++] - '0');
        ++digits;
    }
    return digits >= 1 && digits <= 4 ? value : -1;
}

// The entry every node writes ("7,2" and CR LF) at `at`, whole: its two
// numbers, `at` moved past its line end. Nothing for any other text, which
// the line reader takes.
std::optional<QuestionPair> CanonicalEntry(std::string_view text, size_t& at) {
    size_t i = at;
    const int file = CanonicalNumber(text, i);
    if (file < 0 || i >= text.size() || text[i] != ',') return std::nullopt;
    ++i;
    const int record = CanonicalNumber(text, i);
    if (record < 0 || i + 1 >= text.size() || text[i] != '\r' || text[i + 1] != '\n') return std::nullopt;
    at = i + 2;
    return QuestionPair{file, record};
}

}  // namespace

void QuestionDraw::Parse(std::string_view piece) {
    // Whole lines are parsed once; the line not ended yet (another node's
    // entry being written, or a torn one) counts as the log's last line for
    // this draw only.
    LogParse& p = parse_;
    for (size_t i = 0; i < piece.size(); ++i) {
        if (p.ended) return;
        // The entry every node writes ("7,2" and CR LF) is taken at once, as
        // the line reader would take it: the log is parsed under its lock.
        if (p.line.empty() && !p.haveFirst) {
            size_t at = i;
            if (const std::optional<QuestionPair> entry = CanonicalEntry(piece, at)) {
                const auto [file, record] = *entry;
                if (file >= 1 && file <= QUESTION_FILES && record >= 1 && record <= RECORDS_PER_FILE)
                    p.pairs.insert({file, record});
                i = at - 1;
                continue;
            }
        }
        const char c = piece[i];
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

bool QuestionDraw::LoggedMeanwhile(const QuestionPair& pair) {
    // Parsed while the lock's look read a long stretch.
    if (parse_.pairs.count(pair)) return true;
    // The new bytes as every node writes them are read straight off, one
    // entry a line; anything else is parsed first.
    const std::string_view fresh = unparsed_;
    bool plain = parse_.line.empty() && !parse_.haveFirst && !parse_.ended;
    bool found = false;
    for (size_t at = 0; plain && at < fresh.size();) {
        const std::optional<QuestionPair> entry = CanonicalEntry(fresh, at);
        plain = entry.has_value();
        found = found || (plain && *entry == pair);
    }
    if (plain) return found;
    Digest();
    return parse_.pairs.count(pair) > 0 || PendingPairs().count(pair) > 0;
}

std::set<QuestionPair> QuestionDraw::PendingPairs() const {
    // The log's last line not ended yet counts as it stands.
    const LogParse& p = parse_;
    std::set<QuestionPair> pairs;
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

namespace {

// What the draw looks at, without a copy of any of it: the pairs this game
// asked, the records it found blank, and the log's pairs (its whole lines
// and the line not ended yet).
struct DrawView {
    const std::set<QuestionPair>& asked;
    const std::set<QuestionPair>& unaskable;
    const std::set<QuestionPair>& logged;
    std::set<QuestionPair> pending;

    bool Excluded(const QuestionPair& p) const { return asked.count(p) || unaskable.count(p); }
    bool Logged(const QuestionPair& p) const { return logged.count(p) || pending.count(p); }
    int ExcludedCount() const { return static_cast<int>(asked.size() + unaskable.size()); }
    // Every pair the draw would avoid, counted once.
    int AvoidedCount() const {
        size_t n = logged.size();
        for (const QuestionPair& p : pending) n += logged.count(p) ? 0 : 1;
        for (const std::set<QuestionPair>* own : {&asked, &unaskable})
            for (const QuestionPair& p : *own) n += Logged(p) ? 0 : 1;
        return static_cast<int>(n);
    }
};

}  // namespace

std::optional<QuestionDraw::Drawn> QuestionDraw::Choose() {
    const DrawView view{asked_, unaskable_, parse_.pairs, PendingPairs()};
    for (;;) {
        // Out of the draw for good: this game's pairs and records found blank.
        if (view.ExcludedCount() >= BANK_SIZE) return std::nullopt;
        // Other nodes' games share the log; their pairs are avoided only
        // while fresh questions remain, so a busy board never ends a game
        // early.
        const int avoidedCount = view.AvoidedCount();
        const bool avoiding = avoidedCount < BANK_SIZE;
        // With few records free a random pair is nearly always taken: they
        // are listed at once instead (the same even chance for each), so a
        // busy board's draw costs no thousand tries.
        const int freeCount = BANK_SIZE - (avoiding ? avoidedCount : view.ExcludedCount());
        const int tries = freeCount * 8 < BANK_SIZE ? 0 : RANDOM_TRIES;
        auto drawable = [&](int f, int n) {
            const QuestionPair p{f, n};
            return !view.Excluded(p) && !(avoiding && view.Logged(p));
        };

        QuestionPair pair{0, 0};
        for (int k = 0; k < tries; ++k) {
            int f = Scale(random_(), QUESTION_FILES) + 1;
            int n = Scale(random_(), RECORDS_PER_FILE) + 1;
            if (drawable(f, n)) {
                pair = {f, n};
                break;
            }
        }
        if (pair.first == 0) {
            std::vector<QuestionPair> free;
            for (int f = 1; f <= QUESTION_FILES; ++f)
                for (int n = 1; n <= RECORDS_PER_FILE; ++n)
                    if (drawable(f, n)) free.push_back({f, n});
            if (free.empty()) return std::nullopt;
            pair = free[static_cast<size_t>(Scale(random_(), static_cast<int>(free.size())))];
        }

        std::optional<QuestionRecord> question = ReadRecord(pair);
        if (!question || !IsAskable(*question)) {
            unaskable_.insert(pair);
            continue;
        }
        return Drawn{pair, std::move(*question)};
    }
}

std::optional<QuestionDraw::Drawn> QuestionDraw::Neighbour(const QuestionPair& taken) {
    const DrawView view{asked_, unaskable_, parse_.pairs, PendingPairs()};
    // A pair drawn as any other: its file first where it was read, else the
    // taken pair's; from its record on, the first free, then each other file
    // already read in turn.
    const int drawnFile = Scale(random_(), QUESTION_FILES) + 1;
    const int start = Scale(random_(), RECORDS_PER_FILE);
    const int first = bank_.at(static_cast<size_t>(drawnFile - 1)) ? drawnFile : taken.first;
    for (int k = 0; k < QUESTION_FILES; ++k) {
        const int f = (first - 1 + k) % QUESTION_FILES + 1;
        if (!bank_.at(static_cast<size_t>(f - 1))) continue;
        for (int m = 0; m < RECORDS_PER_FILE; ++m) {
            const QuestionPair pair{f, (start + m) % RECORDS_PER_FILE + 1};
            if (view.Excluded(pair) || view.Logged(pair)) continue;
            std::optional<QuestionRecord> question = ReadRecord(pair);
            if (question && IsAskable(*question)) return Drawn{pair, std::move(*question)};
            unaskable_.insert(pair);
        }
    }
    return std::nullopt;
}

bool QuestionDraw::Avoided(const QuestionPair& pair) const {
    const DrawView view{asked_, unaskable_, parse_.pairs, PendingPairs()};
    return view.Logged(pair) && view.AvoidedCount() < BANK_SIZE;
}

std::optional<QuestionRecord> QuestionDraw::DrawQuestion() {
    // Drawn without the lock, from the log as a look at it just now found
    // it, so the lock is held only for a look at what other nodes appended
    // since and for the entry.
    struct Unlocking {
        files::SharedLog& log;
        ~Unlocking() { log.Unlock(); }
    } unlocking{log_};
    // What other nodes logged since this node's last entry, looked at
    // without the lock, so the draw avoids it and the lock is held for little.
    Digest();
    log_.Peek([this]() { parse_ = LogParse{}; }, [this](std::string_view piece) { Parse(piece); });
    std::optional<Drawn> drawn = Choose();
    if (!drawn) return std::nullopt;
    // Drawn from what no node had logged: only then can a node logging it
    // meanwhile make it a repeat (a bank every node has asked from is drawn
    // from whole).
    const bool fresh = !parse_.pairs.count(drawn->pair) && !PendingPairs().count(drawn->pair);
    CatchUp();
    // Logged by another node between the look and the lock: another record
    // of a question file already read, so the lock waits for no file and
    // for little else; where none is free, the pair stands (a busy board
    // may then ask it twice).
    if (fresh && LoggedMeanwhile(drawn->pair)) {
        Digest();
        if (Avoided(drawn->pair))
            if (std::optional<Drawn> other = Neighbour(drawn->pair)) drawn = std::move(other);
    }
    const QuestionPair pair = drawn->pair;
    log_.Append(std::to_string(pair.first) + "," + std::to_string(pair.second) + "\r\n");
    log_.Unlock();
    Digest();
    asked_.insert(pair);
    last_ = pair;
    return std::move(drawn->question);
}
