// The import: every kind of tampered packet goes to bad/ with its reason and
// changes nothing; the mailer's partial files and other mail stay untouched;
// the merge gives the same standings in any order and is idempotent.
#include "league/importer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <ctime>
#include <filesystem>

#include "league/bulletins.h"
#include "league/exporter.h"
#include "league/games.h"
#include "league/leaguefiles.h"
#include "league/packet.h"
#include "league/standings.h"
#include "league_fixture.h"

namespace leaguetest {
namespace {

namespace fs = std::filesystem;

league::Packet ScoresOf(const Board& b, uint64_t seq, std::vector<league::Entry> entries) {
    league::Packet p;
    p.kind = league::Kind::Scores;
    p.board = b.cfg.board;
    p.boardName = b.cfg.name;
    p.seq = seq;
    p.time = 1000 + static_cast<long long>(seq);
    p.questions = 20;
    for (league::Entry& e : entries) {
        e.board = b.cfg.board;
        e.boardName = b.cfg.name;
    }
    p.entries = entries;
    return p;
}

// MM-DD-YYYY of a unix time by this machine's clock.
std::string LocalDate(long long unixTime) {
    time_t t = static_cast<time_t>(unixTime);
    struct tm tm {};
    localtime_r(&t, &tm);
    char d[16];
    std::strftime(d, sizeof d, "%m-%d-%Y", &tm);
    return d;
}

std::string Signed(const league::Packet& p, const Board& signer) {
    return league::FormatPacket(p, league::LoadSecretKey(signer.cfg.key));
}

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    if (!fs::exists(dir)) return names;
    for (const auto& e : fs::directory_iterator(dir))
        if (!e.is_directory()) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class LeagueImport : public LeagueFixture, public ::testing::Test {
protected:
    // The boards' clock: 06-15-2026 (the packets' dates are in January).
    static constexpr long long NOW = 1781524800;
    void Drop(const Board& to, const std::string& name, const std::string& bytes) {
        e2e::WriteFile(to.cfg.inbound + "/" + name, bytes);
    }
    league::ImportResult ImportOn(const Board& b) {
        Enter(b);
        return league::Import(b.cfg, NOW);
    }
    std::string State(const Board& b) { return e2e::ReadFile(b.dir + "/" + league::STATE_FILE); }
};

TEST_F(LeagueImport, EveryTamperIsRefusedIntoBadWithItsReasonAndChangesNothing) {
    league::Packet good = ScoresOf(m1, 5, {{900, "01-02-2026", "", "", "Ann"}});
    Drop(hub, league::PacketFileName("m1", 5), Signed(good, m1));
    ASSERT_EQ(ImportOn(hub).taken, std::vector<std::string>{"brl-m1-5.blg"});
    const std::string state = State(hub);
    const std::string bulletin = e2e::ReadFile(hub.dir + "/league.BLT");

    std::string byteChanged = Signed(ScoresOf(m1, 6, {{900, "01-02-2026", "", "", "Ann"}}), m1);
    byteChanged[byteChanged.find("\t01-02-2026") - 1] = '1';  // 900 -> 901
    std::string truncated = Signed(ScoresOf(m1, 8, {{1, "01-02-2026", "", "", "Bo"}}), m1);
    truncated.resize(truncated.size() - 40);
    league::Packet noCount = ScoresOf(m1, 12, {{100, "01-02-2026", "", "", "Old"}});
    noCount.questions = 0;
    league::Packet late = ScoresOf(m1, 17, {{100, "01-02-2026", "", "", "Late"}});
    late.time = NOW + league::MAX_AHEAD_SECONDS + 1;
    // An outsider signs for a board that is not in the roster.
    league::Packet outsider = ScoresOf(m1, 1, {{5000, "01-02-2026", "", "", "Eve"}});
    outsider.board = "zz";
    for (auto& e : outsider.entries) e.board = "zz";

    struct Case {
        std::string file, bytes, reason;
    } cases[] = {
        {"brl-m1-6.blg", byteChanged, "bad signature"},
        {"brl-m1-7.blg", Signed(ScoresOf(m1, 7, {{9999, "01-02-2026", "", "", "X"}}), m2),
         "bad signature"},
        {"brl-zz-1.blg", Signed(outsider, m2), "unknown board zz"},
        {"brl-m1-5.blg", Signed(ScoresOf(m1, 5, {{1, "01-02-2026", "", "", "Old"}}), m1),
         "replayed sequence number 5 (seen 5)"},
        {"brl-m1-4.blg", Signed(ScoresOf(m1, 4, {{2, "01-02-2026", "", "", "Older"}}), m1),
         "replayed sequence number 4 (seen 5)"},
        {"brl-m1-8.blg", truncated, "truncated: no complete signature line"},
        {"brl-m1-9.blg", std::string(league::MAX_PACKET_BYTES + 1, '#'),
         "huge: over 2097152 bytes"},
        {"brl-m1-10.blg", Signed(ScoresOf(m1, 11, {{3, "01-02-2026", "", "", "Cy"}}), m1),
         "file name does not match its header"},
        {"brl-hub-3.blg", Signed(ScoresOf(hub, 3, {{4, "01-02-2026", "", "", "Di"}}), hub),
         "unknown board hub"},
        // Signed by the board's own key, and still no game gives it.
        {"brl-m1-12.blg", Signed(noCount, m1), "no questions line (questions a game)"},
        {"brl-m1-13.blg", Signed(ScoresOf(m1, 13, {{30001, "01-02-2026", "", "", "Max"}}), m1),
         "score 30001 of Max is more than a game of 20 questions gives (30000)"},
        {"brl-m1-14.blg",
         Signed(ScoresOf(m1, 14, {{10, "01-02-2026", "", "", "A"}, {2147483647, "12-31-9999", "", "", "Top"}}), m1),
         "score 2147483647 of Top is more than a game of 20 questions gives (30000)"},
        {"brl-m1-15.blg", Signed(ScoresOf(m1, 15, {{900, "12-31-9999", "", "", "Fut"}}), m1),
         "date 12-31-9999 of Fut is more than a day ahead of this clock"},
        {"brl-m1-16.blg", Signed(ScoresOf(m1, 16, {{900, LocalDate(NOW + 2 * 86400), "", "", "Fut"}}), m1),
         "date " + LocalDate(NOW + 2 * 86400) + " of Fut is more than a day ahead of this clock"},
        {"brl-m1-17.blg", Signed(late, m1),
         "time " + std::to_string(NOW + 86401) + " is more than a day ahead of this clock"},
        {"brl-m1-1000006.blg", Signed(ScoresOf(m1, 1000006, {{9, "01-02-2026", "", "", "J"}}), m1),
         "sequence number 1000006 jumps more than 1000000 past 5"},
        {"brl-m1-18446744073709551615.blg",
         Signed(ScoresOf(m1, UINT64_MAX, {{9, "01-02-2026", "", "", "J"}}), m1),
         "sequence number 18446744073709551615 jumps more than 1000000 past 5"},
        // A board's first packet is bounded as well.
        {"brl-m2-1000001.blg", Signed(ScoresOf(m2, 1000001, {{9, "01-02-2026", "", "", "K"}}), m2),
         "sequence number 1000001 jumps more than 1000000 past 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Drop(hub, c.file, c.bytes);
        league::ImportResult r = ImportOn(hub);
        EXPECT_TRUE(r.taken.empty());
        ASSERT_EQ(r.refused.size(), 1u);
        EXPECT_EQ(r.refused[0].first, c.file);
        EXPECT_EQ(r.refused[0].second, c.reason);
        EXPECT_FALSE(e2e::FileThere(hub.cfg.inbound + "/" + c.file));
        EXPECT_TRUE(e2e::FileThere(hub.cfg.inbound + "/bad/" + c.file) ||
                    e2e::FileThere(hub.cfg.inbound + "/bad/" + c.file + ".1"));
        EXPECT_NE(e2e::ReadFile(hub.dir + "/brimleague.log")
                      .find("refused " + c.file + " (moved to bad/): " + c.reason),
                  std::string::npos);
        EXPECT_EQ(State(hub), state);
        EXPECT_EQ(e2e::ReadFile(hub.dir + "/league.BLT"), bulletin);
    }
}

TEST_F(LeagueImport, OnAMemberOnlyTheHubsStandingsCount) {
    league::Packet standings;
    standings.kind = league::Kind::Standings;
    standings.board = "hub";
    standings.boardName = "Hub BBS";
    standings.seq = 3;
    standings.entries = {{800, "01-02-2026", "m2", "Member Two", "Flo"}};
    // A member's own scores packet signed by the member, and standings
    // signed by another member, are not the hub's.
    league::Packet forged = standings;
    forged.entries[0].score = 99999;
    Drop(m1, "brl-hub-2.blg", Signed([&] { auto p = forged; p.seq = 2; return p; }(), m2));
    Drop(m1, "brl-m2-1.blg", Signed(ScoresOf(m2, 1, {{5, "01-02-2026", "", "", "G"}}), m2));
    Drop(m1, "brl-hub-3.blg", Signed(standings, hub));
    league::ImportResult r = ImportOn(m1);
    EXPECT_EQ(r.taken, std::vector<std::string>{"brl-hub-3.blg"});
    ASSERT_EQ(r.refused.size(), 2u);
    EXPECT_EQ(r.refused[0], (std::pair<std::string, std::string>{"brl-hub-2.blg", "bad signature"}));
    EXPECT_EQ(r.refused[1],
              (std::pair<std::string, std::string>{"brl-m2-1.blg", "unknown board m2"}));
    std::vector<std::string> lines = e2e::FileLines(m1.dir + "/league.BLT");
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[3], std::string(10, ' ') + " 1. Flo" + std::string(23, ' ') + "Member Two" +
                            std::string(6, ' ') + "       800");
    EXPECT_EQ(e2e::FileLines(m1.dir + "/leagueG.BLT").size(), 14u);
}

TEST_F(LeagueImport, PartialTransfersAndOtherMailStayUntouched) {
    const std::string in = hub.cfg.inbound;
    std::string packet = Signed(ScoresOf(m1, 1, {{10, "01-02-2026", "", "", "Ann"}}), m1);
    // binkd's partial file of a league packet, its header, and the board's mail.
    Drop(hub, "0f1e2d3c.dt", packet.substr(0, 50));
    Drop(hub, "0f1e2d3c.hr", "brl-m1-2.blg 300 1700000000 0");
    Drop(hub, "00000001.pkt", "mail");
    Drop(hub, "brl-m1-2.blg.tmp", packet);
    fs::create_directories(in + "/brl-m1-3.blg");  // not a regular file
    fs::create_symlink(in + "/00000001.pkt", in + "/brl-m1-4.blg");
    league::ImportResult r = ImportOn(hub);
    EXPECT_TRUE(r.taken.empty());
    EXPECT_TRUE(r.refused.empty());
    EXPECT_EQ(Names(in), (std::vector<std::string>{"00000001.pkt", "0f1e2d3c.dt", "0f1e2d3c.hr",
                                                   "brl-m1-2.blg.tmp", "brl-m1-4.blg"}));
    EXPECT_TRUE(fs::is_directory(in + "/brl-m1-3.blg"));
    EXPECT_TRUE(fs::is_symlink(in + "/brl-m1-4.blg"));
    EXPECT_FALSE(fs::exists(in + "/bad"));
}

// Packets of three boards, two of them twice: the state after importing
// them one at a time in every order, and after importing them all again.
TEST_F(LeagueImport, MergeIsOrderIndependentAndIdempotent) {
    std::vector<std::pair<std::string, std::string>> packets = {
        {"brl-m1-1.blg", Signed(ScoresOf(m1, 1, {{500, "01-02-2026", "", "", "Ann"},
                                                 {300, "01-02-2026", "", "", "Bo"}}), m1)},
        {"brl-m1-2.blg", Signed(ScoresOf(m1, 2, {{700, "01-03-2026", "", "", "Ann"},
                                                 {300, "01-02-2026", "", "", "Bo"}}), m1)},
        {"brl-m2-4.blg", Signed(ScoresOf(m2, 4, {{700, "01-01-2026", "", "", "Cy"}}), m2)},
        {"brl-m2-9.blg", Signed(ScoresOf(m2, 9, {{650, "01-01-2026", "", "", "Cy"},
                                                 {100, "01-05-2026", "", "", "Di"}}), m2)},
    };
    std::vector<size_t> order = {0, 1, 2, 3};
    std::string expected;
    int orders = 0;
    do {
        fs::remove(hub.dir + "/" + league::STATE_FILE);
        fs::remove_all(hub.cfg.inbound);
        fs::create_directories(hub.cfg.inbound);
        for (size_t k : order) {
            Drop(hub, packets[k].first, packets[k].second);
            ImportOn(hub);
        }
        std::string state = State(hub);
        if (expected.empty()) expected = state;
        EXPECT_EQ(state, expected) << "order " << order[0] << order[1] << order[2] << order[3];
        // Everything once more: nothing changes. The older two are replays;
        // the newest of each board is the packet taken last, known by its
        // bytes, and only removed.
        for (const auto& [name, bytes] : packets) Drop(hub, name, bytes);
        league::ImportResult again = ImportOn(hub);
        EXPECT_TRUE(again.taken.empty());
        EXPECT_EQ(again.refused.size(), 2u);
        EXPECT_EQ(again.alreadyTaken, (std::vector<std::string>{"brl-m1-2.blg", "brl-m2-9.blg"}));
        EXPECT_TRUE(Names(hub.cfg.inbound).empty());
        EXPECT_EQ(State(hub), expected);
        ++orders;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(orders, 24);

    // The newest packet of each board counts: Ann 700 (not 500), Cy 650.
    league::LeagueState s = league::ParseState(expected, "state");
    std::vector<league::Entry> top = league::Standings(s, {});
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top[0].name, "Ann");
    EXPECT_EQ(top[0].score, 700);
    EXPECT_EQ(top[1].name, "Cy");
    EXPECT_EQ(top[1].score, 650);
    EXPECT_EQ(top[2].name, "Bo");
    EXPECT_EQ(top[3].name, "Di");
}

// Right at every bound a packet is taken: the most a game of its count
// gives, tomorrow's date, a time a day ahead, a number the largest step on.
TEST_F(LeagueImport, EveryBoundItselfIsTaken) {
    league::Packet first = ScoresOf(m1, league::MAX_SEQUENCE_STEP,
                                    {{30000, LocalDate(NOW + 86400), "", "", "Ann"}});
    first.time = NOW + league::MAX_AHEAD_SECONDS;
    league::Packet step = ScoresOf(m1, 2 * league::MAX_SEQUENCE_STEP,
                                   {{1010000, "01-02-2026", "", "", "Bo"}, {-2000000, "01-02-2026", "", "", "Cy"}});
    step.questions = league::MAX_QUESTIONS;
    league::Packet one = ScoresOf(m2, 1, {{11000, "01-02-2026", "", "", "Di"}});
    one.questions = 1;
    for (const league::Packet& p : {first, step, one}) {
        SCOPED_TRACE(p.seq);
        const std::string name = league::PacketFileName(p.board, p.seq);
        Drop(hub, name, Signed(p, p.board == "m1" ? m1 : m2));
        league::ImportResult r = ImportOn(hub);
        EXPECT_EQ(r.taken, std::vector<std::string>{name});
        EXPECT_TRUE(r.refused.empty()) << r.refused.at(0).second;
    }
    league::LeagueState s = league::ParseState(State(hub), "state");
    EXPECT_EQ(s.seen.at("m1"), 2 * league::MAX_SEQUENCE_STEP);
    // A score below zero counts as none: Cy never enters the list.
    std::vector<league::Entry> top = league::Standings(s, {});
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].score, 1010000);
    EXPECT_EQ(top[1].name, "Di");
}

// A run stopped after storing the state and before removing the packet
// leaves the packet in the inbound: the next run knows it by its bytes and
// removes it. Another packet under the same number is still a replay.
TEST_F(LeagueImport, ThePacketTakenLastFoundAgainIsRemovedNotRefused) {
    const std::string bytes = Signed(ScoresOf(m1, 3, {{900, "01-02-2026", "", "", "Ann"}}), m1);
    Drop(hub, "brl-m1-3.blg", bytes);
    ASSERT_EQ(ImportOn(hub).taken, std::vector<std::string>{"brl-m1-3.blg"});
    const std::string state = State(hub);
    EXPECT_NE(state.find("seen m1 3 " + league::PacketDigest(bytes) + "\n"), std::string::npos) << state;

    Drop(hub, "brl-m1-3.blg", bytes);
    league::ImportResult again = ImportOn(hub);
    EXPECT_EQ(again.alreadyTaken, std::vector<std::string>{"brl-m1-3.blg"});
    EXPECT_TRUE(again.refused.empty());
    EXPECT_TRUE(again.taken.empty());
    EXPECT_FALSE(e2e::FileThere(hub.cfg.inbound + "/brl-m1-3.blg"));
    EXPECT_FALSE(fs::exists(hub.cfg.inbound + "/bad"));
    EXPECT_EQ(State(hub), state);
    EXPECT_NE(e2e::ReadFile(hub.dir + "/brimleague.log")
                  .find("removed brl-m1-3.blg: the packet taken last from m1 (sequence 3), the same bytes again"),
              std::string::npos);

    // The same number with other scores, signed by the board: a replay.
    Drop(hub, "brl-m1-3.blg", Signed(ScoresOf(m1, 3, {{901, "01-02-2026", "", "", "Ann"}}), m1));
    league::ImportResult other = ImportOn(hub);
    ASSERT_EQ(other.refused.size(), 1u);
    EXPECT_EQ(other.refused[0].second, "replayed sequence number 3 (seen 3)");
    EXPECT_TRUE(fs::exists(hub.cfg.inbound + "/bad/brl-m1-3.blg"));
    // An older packet of the board, the same bytes as when it came, too.
    const std::string bytes4 = Signed(ScoresOf(m1, 4, {{950, "01-02-2026", "", "", "Ann"}}), m1);
    Drop(hub, "brl-m1-4.blg", bytes4);
    ASSERT_EQ(ImportOn(hub).taken.size(), 1u);
    Drop(hub, "brl-m1-3.blg", bytes);
    EXPECT_EQ(ImportOn(hub).refused.size(), 1u);
    EXPECT_EQ(league::ParseState(State(hub), "s").digests.at("m1"), league::PacketDigest(bytes4));

    // On a member, the hub's standings the same way.
    league::Packet standings;
    standings.kind = league::Kind::Standings;
    standings.board = "hub";
    standings.boardName = "Hub BBS";
    standings.seq = 7;
    standings.entries = {{800, "01-02-2026", "m2", "Member Two", "Flo"}};
    const std::string sent = Signed(standings, hub);
    Drop(m1, "brl-hub-7.blg", sent);
    ASSERT_EQ(ImportOn(m1).taken.size(), 1u);
    Drop(m1, "brl-hub-7.blg", sent);
    EXPECT_EQ(ImportOn(m1).alreadyTaken, std::vector<std::string>{"brl-hub-7.blg"});
    EXPECT_FALSE(fs::exists(m1.cfg.inbound + "/bad"));
}

// A member checks the hub's standings as the hub checks scores: no score
// above what a game in the league can give, no date ahead, no jump.
TEST_F(LeagueImport, AMemberRefusesStandingsNoLeagueCanHave) {
    auto standings = [](uint64_t seq, std::vector<league::Entry> entries) {
        league::Packet p;
        p.kind = league::Kind::Standings;
        p.board = "hub";
        p.boardName = "Hub BBS";
        p.seq = seq;
        p.time = 5;
        p.entries = std::move(entries);
        return p;
    };
    struct Case {
        league::Packet packet;
        std::string reason;
    } cases[] = {
        {standings(1, {{1010001, "01-02-2026", "m2", "Member Two", "Big"}}),
         "score 1010001 of Big is more than a game in the league gives (1010000)"},
        {standings(2, {{5, "12-31-9999", "m2", "Member Two", "Fut"}}),
         "date 12-31-9999 of Fut is more than a day ahead of this clock"},
        {standings(UINT64_MAX, {{5, "01-02-2026", "m2", "Member Two", "Seq"}}),
         "sequence number 18446744073709551615 jumps more than 1000000 past 0"},
    };
    for (const Case& c : cases) {
        const std::string name = league::PacketFileName("hub", c.packet.seq);
        Drop(m1, name, Signed(c.packet, hub));
        league::ImportResult r = ImportOn(m1);
        ASSERT_EQ(r.refused.size(), 1u) << name;
        EXPECT_EQ(r.refused[0].second, c.reason);
        EXPECT_FALSE(e2e::FileThere(m1.dir + "/league.BLT"));
        EXPECT_FALSE(e2e::FileThere(m1.dir + "/" + league::STATE_FILE));
    }
    Drop(m1, "brl-hub-3.blg", Signed(standings(3, {{1010000, "01-02-2026", "m2", "Member Two", "Top"}}), hub));
    EXPECT_EQ(ImportOn(m1).taken.size(), 1u);
}

TEST(LeagueMerge, BestTenTakesEachPlayersBestAndTiesGoToTheEarlierDate) {
    std::vector<league::Entry> games;
    for (int k = 0; k < 14; ++k)
        games.push_back({k * 100, "01-0" + std::to_string(1 + k % 9) + "-2026", "b", "B",
                         "P" + std::to_string(k)});
    games.push_back({50, "01-01-2026", "b", "B", "p13"});    // P13 again, lower: ignored
    games.push_back({1300, "01-01-2026", "b", "B", "p12"});  // P12 now ties P13, earlier date
    std::vector<league::Entry> ten = league::BestTenOfGames(games);
    ASSERT_EQ(ten.size(), 10u);
    EXPECT_EQ(ten[0].name, "p12");
    EXPECT_EQ(ten[0].score, 1300);
    EXPECT_EQ(ten[1].name, "P13");
    EXPECT_EQ(ten[9].name, "P4");
    // A score of 0 or less never enters, as on the board's own list.
    EXPECT_TRUE(league::BestTenOfGames({{0, "01-01-2026", "b", "B", "Zero"},
                                        {-500, "01-01-2026", "b", "B", "Less"}})
                    .empty());
    // Dates compare as dates, not as text: 12-31-2025 is before 01-01-2026.
    EXPECT_TRUE(league::Better({5, "12-31-2025", "b", "", "Z"}, {5, "01-01-2026", "a", "", "A"}));
}

TEST_F(LeagueImport, ExportOfAMemberIsWhatTheHubTakes) {
    Enter(m1);
    e2e::WriteFile(league::GAMES_LOG, league::GameLine("Ann", 400, "01-02-2026") +
                                          league::GameLine("ANN", 600, "01-03-2026") +
                                          "not a game\r\n" + league::GameLine("Bo", 200, "01-02-2026"));
    m1.cfg.flow = m1.dir + "/out/00000001.flo";
    std::vector<std::string> first = league::Export(m1.cfg, {3000, 0});
    std::vector<std::string> second = league::Export(m1.cfg, {3001, 0});
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(fs::path(first[0]).filename(), "brl-m1-1.blg");
    EXPECT_EQ(fs::path(second.at(0)).filename(), "brl-m1-2.blg");
    EXPECT_EQ(e2e::ReadFile(m1.cfg.flow), "^" + first[0] + "\n^" + second[0] + "\n");
    for (const std::string& p : {first[0], second[0]})
        fs::rename(p, hub.cfg.inbound + "/" + fs::path(p).filename().string());
    league::ImportResult r = ImportOn(hub);
    EXPECT_EQ(r.taken, (std::vector<std::string>{"brl-m1-1.blg", "brl-m1-2.blg"}));
    std::vector<std::string> lines = e2e::FileLines(hub.dir + "/league.BLT");
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_NE(lines[3].find("1. ANN"), std::string::npos) << lines[3];
    EXPECT_NE(lines[3].find("600"), std::string::npos);
    EXPECT_NE(lines[4].find("2. Bo "), std::string::npos) << lines[4];
    EXPECT_NE(lines[5].find("3. NO NAME"), std::string::npos) << lines[5];
}

TEST_F(LeagueImport, HubSendsTheStandingsToEveryMembersFileboxOrFlowFile) {
    // m2's packets go by a BSO flow file, m1's by its filebox only.
    e2e::WriteFile(hub.cfg.roster, "m1 " + PublicHex(m1) + "\nm2 " + PublicHex(m2) + " " + hub.dir +
                                       "/bso/00010003.flo\n");
    fs::create_directories(hub.dir + "/bso");
    Enter(hub);
    // The outbound is the sysop's to make; the members' fileboxes in it
    // are made as needed.
    fs::remove_all(hub.cfg.outbound);
    EXPECT_THROW(league::Export(hub.cfg, {4000, 0}), league::LeagueError);
    EXPECT_FALSE(e2e::FileThere(hub.dir + "/" + league::SEQUENCE_FILE));
    fs::create_directories(hub.cfg.outbound);
    e2e::WriteFile(league::GAMES_LOG, league::GameLine("Hank", 800, "01-02-2026"));
    std::vector<std::string> written = league::Export(hub.cfg, {4000, 0});
    ASSERT_EQ(written, (std::vector<std::string>{hub.cfg.outbound + "/m1/brl-hub-1.blg",
                                                 hub.cfg.outbound + "/m2/brl-hub-1.blg"}));
    EXPECT_EQ(e2e::ReadFile(written[0]), e2e::ReadFile(written[1]));
    EXPECT_EQ(e2e::ReadFile(hub.dir + "/bso/00010003.flo"), "^" + written[1] + "\n");
    EXPECT_NE(e2e::FileLines(hub.dir + "/league.BLT").at(3).find("1. Hank"), std::string::npos);
    // Each member takes it.
    for (Board* m : {&m1, &m2}) {
        fs::copy_file(written[0], m->cfg.inbound + "/brl-hub-1.blg");
        EXPECT_EQ(ImportOn(*m).taken, std::vector<std::string>{"brl-hub-1.blg"});
        EXPECT_EQ(e2e::ReadFile(m->dir + "/league.BLT").substr(200),
                  e2e::ReadFile(hub.dir + "/league.BLT").substr(200));
    }
}

TEST(LeagueConfig, SettingsAndWhatIsRefused) {
    league::Config c = league::ParseConfig(
        "# comment\n board  east \nname East\x1b[2J, Side\nhub hub\noutbound o\ninbound i\n"
        "hubkey h.pub\nflow f.flo\n",
        "brimleague.cfg");
    EXPECT_EQ(c.board, "east");
    EXPECT_EQ(c.name, "East [2J  Side");
    EXPECT_FALSE(c.IsHub());
    EXPECT_EQ(c.flow, "f.flo");
    EXPECT_EQ(c.key, "brimleague.key");
    struct Case {
        std::string text, message;
    } cases[] = {
        {"board East\n", "brimleague.cfg line 1: board \"East\": a league id is 1 to 16 of a-z and 0-9"},
        {"# ids\nboard east   # your league id\n",
         "brimleague.cfg line 2: board \"east   # your league id\": a league id is 1 to 16 of a-z "
         "and 0-9 (a remark goes on a line of its own)"},
        {"board e\nhub hub # the hub\n",
         "brimleague.cfg line 2: hub \"hub # the hub\": a league id is 1 to 16 of a-z and 0-9 (a "
         "remark goes on a line of its own)"},
        {"board e\nname n\nhub hub\noutbound o\ninbound i\n",
         "brimleague.cfg: no hubkey line (a member needs the hub's public key)"},
        {"board e\nname n\nhub e\ninbound i\n", "brimleague.cfg: no outbound line (where packets go out)"},
        {"board e\n\n\n\n\n\ncolour red\n", "brimleague.cfg line 7: unknown keyword \"colour\" in \"colour red\""},
        {"board e\nname\n", "brimleague.cfg line 2: name needs a value"},
        {"hub h\nboard e\nhub g\n", "brimleague.cfg line 3: hub \"g\" given again (first on line 1)"},
    };
    for (const Case& k : cases) {
        try {
            league::ParseConfig(k.text, "brimleague.cfg");
            ADD_FAILURE() << "taken: " << k.text;
        } catch (const league::LeagueError& e) {
            EXPECT_EQ(std::string(e.what()), k.message);
        }
    }
    // A board's name may hold a #: the value is the whole rest of the line.
    EXPECT_EQ(league::ParseConfig("board e\nname BBS #2\nhub e\noutbound o\ninbound i\n", "c").name,
              "BBS #2");
    // keygen reads only the key files' names from a configuration not yet whole.
    EXPECT_EQ(league::ParseConfig("key my.key\n", "brimleague.cfg", false).key, "my.key");
}

// The example of the README's league section, copied as it stands, is a
// whole configuration with the values it shows.
TEST(LeagueConfig, TheReadmeExampleWorksWhenCopied) {
    std::vector<std::string> readme =
        league::SplitLines(e2e::ReadFile(std::string(BRIM_SOURCE_DIR) + "/README.md"));
    std::string text;
    bool in = false;
    for (const std::string& line : readme) {
        if (line.find("Write `brimleague.cfg`:") != std::string::npos) {
            in = true;
            continue;
        }
        if (!in) continue;
        if (line.rfind("       ", 0) == 0) text += line.substr(7) + "\n";
        else if (!line.empty()) break;
    }
    ASSERT_NE(text, "");
    league::Config c;
    ASSERT_NO_THROW(c = league::ParseConfig(text, "brimleague.cfg")) << text;
    EXPECT_EQ(c.board, "east");
    EXPECT_EQ(c.name, "East Side BBS");
    EXPECT_EQ(c.hub, "hub");
    EXPECT_EQ(c.outbound, "/var/spool/league/tohub");
    EXPECT_EQ(c.inbound, "/var/spool/ftn/inb");
    EXPECT_EQ(c.hubKey, "hub.pub");
    EXPECT_EQ(c.Where("inbound", c.inbound).rfind("brimleague.cfg line ", 0), 0u);

    // And brimleague(6)'s, between its .nf and .fi.
    std::vector<std::string> page =
        league::SplitLines(e2e::ReadFile(std::string(BRIM_SOURCE_DIR) + "/docs/man/brimleague.6"));
    auto nf = std::find(page.begin(), page.end(), ".nf");
    auto fi = std::find(nf, page.end(), ".fi");
    ASSERT_NE(fi, page.end());
    std::string example;
    for (auto it = nf + 1; it != fi; ++it) example += *it + "\n";
    ASSERT_NO_THROW(c = league::ParseConfig(example, "brimleague.cfg")) << example;
    EXPECT_EQ(c.board, "east");
    EXPECT_EQ(c.inbound, "/var/spool/ftn/inb");
}

}  // namespace
}  // namespace leaguetest
