#include "league/packet.h"

#include <sodium.h>

#include <charconv>

#include "league/config.h"
#include "league/leaguefiles.h"
#include "league/names.h"

namespace league {

namespace {

const std::string MAGIC = "BRIMLEAGUE 1";
const std::string SIG = "sig ";

template <typename T>
bool Number(const std::string& text, T& out) {
    if (text.empty() || text.size() > 20) return false;
    if (text[0] == '+' || (text.size() > 1 && text[0] == '0')) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

std::vector<std::string> Fields(const std::string& text, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

std::string Field(const std::string& text) {
    std::string clean = CleanName(text);
    return clean.size() > MAX_NAME ? clean.substr(0, MAX_NAME) : clean;
}

}  // namespace

int DateKey(const std::string& date) {
    if (date.size() != 10 || date[2] != '-' || date[5] != '-') return 0;
    for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
        if (date[i] < '0' || date[i] > '9') return 0;
    int month = std::stoi(date.substr(0, 2)), day = std::stoi(date.substr(3, 2));
    if (month < 1 || month > 12 || day < 1 || day > 31) return 0;
    return std::stoi(date.substr(6, 4)) * 10000 + month * 100 + day;
}

std::string PacketFileName(const std::string& board, uint64_t seq) {
    return "brl-" + board + "-" + std::to_string(seq) + ".blg";
}

bool IsPacketFileName(const std::string& name, std::string* board, uint64_t* seq) {
    const std::string prefix = "brl-", suffix = ".blg";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, 4, prefix) != 0 ||
        name.compare(name.size() - 4, 4, suffix) != 0)
        return false;
    std::string middle = name.substr(4, name.size() - 8);
    size_t dash = middle.rfind('-');
    if (dash == std::string::npos) return false;
    std::string id = middle.substr(0, dash);
    uint64_t n = 0;
    if (!ValidBoardId(id) || !Number(middle.substr(dash + 1), n) || n == 0) return false;
    if (board) *board = id;
    if (seq) *seq = n;
    return true;
}

std::string FormatPacket(const Packet& p, const SecretKey& key, size_t padding) {
    std::string text = MAGIC + "\n";
    text += std::string("kind ") + (p.kind == Kind::Scores ? "scores" : "standings") + "\n";
    text += "board " + p.board + "\n";
    text += "name " + Field(p.boardName) + "\n";
    text += "seq " + std::to_string(p.seq) + "\n";
    text += "time " + std::to_string(p.time) + "\n";
    if (p.questions > 0) text += "questions " + std::to_string(p.questions) + "\n";
    for (const Entry& e : p.entries)
        text += "entry " + std::to_string(e.score) + "\t" + e.date + "\t" + e.board + "\t" +
                Field(e.boardName) + "\t" + Field(e.name) + "\n";
    const std::string line = "# " + std::string(75, '.') + "\n";
    for (size_t done = 0; done < padding; done += line.size()) text += line;
    std::array<unsigned char, crypto_sign_BYTES> sig;
    crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(text.data()),
                         text.size(), key.data());
    return text + SIG + ToHex(sig.data(), sig.size()) + "\n";
}

std::optional<std::string> ReadPacket(const std::string& bytes, ReadResult& out) {
    if (bytes.size() > MAX_PACKET_BYTES) return "huge: over " + std::to_string(MAX_PACKET_BYTES) + " bytes";
    // The signature line is last and ends the file; anything short of it
    // was cut off on the way.
    if (bytes.empty() || bytes.back() != '\n') return "truncated: no complete signature line";
    size_t sigStart = bytes.rfind('\n', bytes.size() - 2);
    sigStart = sigStart == std::string::npos ? 0 : sigStart + 1;
    std::string sigLine = bytes.substr(sigStart, bytes.size() - 1 - sigStart);
    size_t sigLen = 0;
    if (sigLine.compare(0, SIG.size(), SIG) != 0 || sigLine.size() != SIG.size() + 128 ||
        sodium_hex2bin(out.signature.data(), out.signature.size(), sigLine.data() + SIG.size(),
                       128, nullptr, &sigLen, nullptr) != 0 ||
        sigLen != out.signature.size())
        return "truncated: no complete signature line";
    out.signedPart = bytes.substr(0, sigStart);

    std::vector<std::string> lines = Fields(out.signedPart, '\n');
    lines.pop_back();  // after the last line end
    if (lines.empty() || lines[0] != MAGIC) return "malformed: not a league packet";
    Packet p;
    bool kind = false, board = false, name = false, seq = false, time = false, questions = false;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (!line.empty() && line[0] == '#') continue;
        size_t space = line.find(' ');
        if (space == std::string::npos) return "malformed: line " + std::to_string(i + 1);
        std::string key = line.substr(0, space), value = line.substr(space + 1);
        if (key == "kind" && !kind) {
            if (value == "scores") p.kind = Kind::Scores;
            else if (value == "standings") p.kind = Kind::Standings;
            else return "malformed: kind " + Field(value);
            kind = true;
        } else if (key == "board" && !board) {
            if (!ValidBoardId(value)) return "malformed: board id";
            p.board = value;
            board = true;
        } else if (key == "name" && !name) {
            p.boardName = Field(value);
            name = true;
        } else if (key == "seq" && !seq) {
            if (!Number(value, p.seq) || p.seq == 0) return "malformed: sequence number";
            seq = true;
        } else if (key == "time" && !time) {
            if (!Number(value, p.time)) return "malformed: time";
            time = true;
        } else if (key == "questions" && !questions) {
            if (!Number(value, p.questions) || p.questions < 1 || p.questions > MAX_QUESTIONS)
                return "malformed: questions " + Field(value) + " (1 to " +
                       std::to_string(MAX_QUESTIONS) + ")";
            questions = true;
        } else if (key == "entry") {
            std::vector<std::string> f = Fields(value, '\t');
            Entry e;
            if (f.size() != 5 || !Number(f[0], e.score) || DateKey(f[1]) == 0 ||
                !ValidBoardId(f[2]))
                return "malformed: entry on line " + std::to_string(i + 1);
            e.date = f[1];
            e.board = f[2];
            e.boardName = Field(f[3]);
            e.name = Field(f[4]);
            if (p.entries.size() == MAX_ENTRIES) return "malformed: more than ten entries";
            p.entries.push_back(e);
        } else {
            return "malformed: line " + std::to_string(i + 1);
        }
    }
    if (!(kind && board && name && seq && time)) return "malformed: header incomplete";
    if (p.kind == Kind::Scores)
        for (Entry& e : p.entries) {
            if (e.board != p.board) return "malformed: an entry of another board";
            e.boardName = p.boardName;
        }
    out.packet = p;
    return std::nullopt;
}

bool SignatureValid(const ReadResult& read, const PublicKey& key) {
    return crypto_sign_verify_detached(
               read.signature.data(),
               reinterpret_cast<const unsigned char*>(read.signedPart.data()),
               read.signedPart.size(), key.data()) == 0;
}

}  // namespace league
