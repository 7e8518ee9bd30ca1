// The packet: its round trip, the cleaning of names from other boards, the
// file name pattern the import takes, keys.
#include "league/packet.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include "league/games.h"
#include "league/keys.h"
#include "league/leaguefiles.h"
#include "support/E2eFiles.h"

namespace leaguetest {
namespace {

struct Pair {
    league::PublicKey pk;
    league::SecretKey sk;
    Pair() {
        league::InitCrypto();
        crypto_sign_keypair(pk.data(), sk.data());
    }
};

league::Packet Sample() {
    league::Packet p;
    p.kind = league::Kind::Standings;
    p.board = "hub";
    p.boardName = "Hub BBS";
    p.seq = 42;
    p.time = 1767225600;
    p.entries = {{12000, "01-02-2026", "m1", "Member One", "Ann Lee"},
                 {-500, "12-31-2025", "hub", "Hub BBS", "Bo"}};
    return p;
}

TEST(LeaguePacket, RoundTripKeepsEveryFieldAndTheSignatureHolds) {
    Pair keys;
    for (size_t padding : {size_t{0}, size_t{5000}}) {
        std::string text = league::FormatPacket(Sample(), keys.sk, padding);
        EXPECT_GE(text.size(), padding);
        league::ReadResult r;
        EXPECT_EQ(league::ReadPacket(text, r), std::nullopt) << text;
        EXPECT_EQ(r.packet, Sample());
        EXPECT_TRUE(league::SignatureValid(r, keys.pk));
        Pair other;
        EXPECT_FALSE(league::SignatureValid(r, other.pk));
    }
}

TEST(LeaguePacket, ScoresPacketsCarryOnlyTheirOwnBoard) {
    Pair keys;
    league::Packet p = Sample();
    p.kind = league::Kind::Scores;
    league::ReadResult r;
    EXPECT_EQ(league::ReadPacket(league::FormatPacket(p, keys.sk), r),
              "malformed: an entry of another board");
    p.entries = {{700, "01-02-2026", "hub", "forged name", "Cy"}};
    ASSERT_EQ(league::ReadPacket(league::FormatPacket(p, keys.sk), r), std::nullopt);
    // The board's name comes from the header, not from an entry.
    EXPECT_EQ(r.packet.entries[0].boardName, "Hub BBS");
}

TEST(LeaguePacket, NamesFromAnotherBoardAreCleanedAsTheDoorCleansItsOwn) {
    // A hostile board writes its own text (signed with its own key).
    Pair keys;
    std::string body = "BRIMLEAGUE 1\nkind standings\nboard hub\nname Evil\x1b[2J\x07 BBS\nseq 1\n"
                       "time 5\nentry 100\t01-02-2026\tm1\tB\x1b]0;t\x07,x\tAnn\x1b[31m,\x7f"
                       "Lee\x01\n";
    std::array<unsigned char, 64> sig;
    crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(body.data()),
                         body.size(), keys.sk.data());
    std::string text = body + "sig " + league::ToHex(sig.data(), sig.size()) + "\n";
    league::ReadResult r;
    ASSERT_EQ(league::ReadPacket(text, r), std::nullopt);
    EXPECT_TRUE(league::SignatureValid(r, keys.pk));
    EXPECT_EQ(r.packet.boardName, "Evil [2J  BBS");
    EXPECT_EQ(r.packet.entries.at(0).boardName, "B ]0;t  x");
    EXPECT_EQ(r.packet.entries.at(0).name, "Ann [31m  Lee ");
    // The door's league log is read back with the same cleaning.
    EXPECT_EQ(league::GameLine("Ann\x1b[1m, Lee\r", 9, "01-02-2026"),
              "Ann [1m  Lee ,9,01-02-2026\r\n");
}

TEST(LeaguePacket, RefusedTextsSayWhy) {
    Pair keys;
    std::string good = league::FormatPacket(Sample(), keys.sk);
    struct Case {
        std::string text;
        std::string reason;
    } cases[] = {
        {"", "truncated: no complete signature line"},
        {good.substr(0, good.size() / 2), "truncated: no complete signature line"},
        {good.substr(0, good.size() - 1), "truncated: no complete signature line"},
        {good.substr(0, good.size() - 20) + "\n", "truncated: no complete signature line"},
        {std::string(league::MAX_PACKET_BYTES + 1, 'x'), "huge: over 2097152 bytes"},
        {"HELLO\n" + good.substr(good.find('\n') + 1), "malformed: not a league packet"},
    };
    for (const Case& c : cases) {
        league::ReadResult r;
        EXPECT_EQ(league::ReadPacket(c.text, r), c.reason) << c.text.substr(0, 80);
    }
    // More than ten entries, a bad date, a missing header line.
    league::Packet p = Sample();
    p.entries.assign(11, p.entries[0]);
    league::ReadResult r;
    EXPECT_EQ(league::ReadPacket(league::FormatPacket(p, keys.sk), r),
              "malformed: more than ten entries");
    p = Sample();
    p.entries[0].date = "2026-01-02";
    EXPECT_EQ(league::ReadPacket(league::FormatPacket(p, keys.sk), r),
              "malformed: entry on line 7");
}

// A scores packet names its board's questions a game, signed with the rest;
// a count no board can have is refused as it is read.
TEST(LeaguePacket, QuestionsLineRoundTripsAndOnlyACountOfOneToAThousandReads) {
    Pair keys;
    league::Packet p = Sample();
    p.kind = league::Kind::Scores;
    p.entries = {{900, "01-02-2026", "hub", "Hub BBS", "Ann"}};
    for (int n : {1, 20, league::MAX_QUESTIONS}) {
        p.questions = n;
        std::string text = league::FormatPacket(p, keys.sk);
        EXPECT_NE(text.find("\nquestions " + std::to_string(n) + "\n"), std::string::npos) << text;
        league::ReadResult r;
        ASSERT_EQ(league::ReadPacket(text, r), std::nullopt) << text;
        EXPECT_EQ(r.packet.questions, n);
        EXPECT_TRUE(league::SignatureValid(r, keys.pk));
    }
    p.questions = 0;
    league::ReadResult none;
    ASSERT_EQ(league::ReadPacket(league::FormatPacket(p, keys.sk), none), std::nullopt);
    EXPECT_EQ(none.packet.questions, 0);

    const std::string good = league::FormatPacket([&] { auto q = p; q.questions = 20; return q; }(), keys.sk);
    for (const char* bad : {"0", "1001", "-5", "020", "2x", "", "99999999999999999999"}) {
        std::string text = good;
        text.replace(text.find("questions 20"), 12, std::string("questions ") + bad);
        league::ReadResult r;
        auto why = league::ReadPacket(text, r);
        ASSERT_TRUE(why.has_value()) << bad;
        EXPECT_EQ(why->rfind("malformed: questions", 0), 0u) << *why;
    }
    std::string twice = good;
    twice.insert(twice.find("questions 20"), "questions 20\n");
    league::ReadResult r;
    EXPECT_EQ(league::ReadPacket(twice, r), "malformed: line 8");
}

TEST(LeaguePacket, FileNamePattern) {
    struct Case {
        const char* name;
        bool league;
    } cases[] = {
        {"brl-m1-1.blg", true},       {"brl-hub-18446744073709551615.blg", true},
        {"brl-m1-0.blg", false},      {"brl-m1-01.blg", false},
        {"brl-M1-1.blg", false},      {"brl--1.blg", false},
        {"brl-m1-1.blg.part", false}, {".brl-m1-1.blg", false},
        {"1a2b3c4d.dt", false},       {"1a2b3c4d.hr", false},
        {"00000001.pkt", false},      {"brl-m1-x.blg", false},
        {"brl-abcdefghijklmnopq-1.blg", false},
    };
    for (const Case& c : cases) EXPECT_EQ(league::IsPacketFileName(c.name), c.league) << c.name;
    std::string board;
    uint64_t seq = 0;
    ASSERT_TRUE(league::IsPacketFileName(league::PacketFileName("m2", 77), &board, &seq));
    EXPECT_EQ(board, "m2");
    EXPECT_EQ(seq, 77u);
}

TEST(LeagueKeys, BothFilesArePrivateAndNeverOverwritten) {
    e2e::ScratchDir dir;
    league::InitCrypto();
    league::GenerateKeys(dir / "k", dir / "k.pub");
    for (const char* f : {"k", "k.pub"}) {
        struct stat st;
        ASSERT_EQ(::stat((dir / f).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
    }
    std::string before = e2e::ReadFile(dir / "k");
    EXPECT_THROW(league::GenerateKeys(dir / "k", dir / "other.pub"), league::LeagueError);
    EXPECT_EQ(e2e::ReadFile(dir / "k"), before);
    EXPECT_FALSE(e2e::FileThere(dir / "other.pub"));
    // The pair works: what the secret key signs, the public key accepts.
    league::Packet p = Sample();
    league::ReadResult r;
    ASSERT_EQ(league::ReadPacket(league::FormatPacket(p, league::LoadSecretKey(dir / "k")), r),
              std::nullopt);
    EXPECT_TRUE(league::SignatureValid(r, league::LoadPublicKey(dir / "k.pub")));
}

}  // namespace
}  // namespace leaguetest
