// The import: every kind of tampered packet goes to bad/ with its reason and
// changes nothing; the mailer's partial files and other mail stay untouched;
// the merge gives the same standings in any order and is idempotent.
#include "league/importer.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    for (league::Entry& e : entries) {
        e.board = b.cfg.board;
        e.boardName = b.cfg.name;
    }
    p.entries = entries;
    return p;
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
    void Drop(const Board& to, const std::string& name, const std::string& bytes) {
        e2e::WriteFile(to.cfg.inbound + "/" + name, bytes);
    }
    league::ImportResult ImportOn(const Board& b) {
        Enter(b);
        return league::Import(b.cfg, 2000);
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
        // Everything once more: nothing changes.
        for (const auto& [name, bytes] : packets) Drop(hub, name, bytes);
        league::ImportResult again = ImportOn(hub);
        EXPECT_TRUE(again.taken.empty());
        EXPECT_EQ(again.refused.size(), 4u);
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
    for (const char* bad : {"board East\nname n\nhub hub\noutbound o\ninbound i\nhubkey k\n",
                            "board e\nname n\nhub hub\noutbound o\ninbound i\n",
                            "board e\nname n\nhub hub\noutbound o\ninbound i\nhubkey k\ncolour red\n",
                            "board e\nname\n"})
        EXPECT_THROW(league::ParseConfig(bad, "brimleague.cfg"), league::LeagueError) << bad;
    // keygen reads only the key files' names from a configuration not yet whole.
    EXPECT_EQ(league::ParseConfig("key my.key\n", "brimleague.cfg", false).key, "my.key");
}

}  // namespace
}  // namespace leaguetest
