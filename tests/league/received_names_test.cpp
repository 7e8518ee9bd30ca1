// Names another board sends are taken in the door's character set, as the
// door takes its callers' names: a UTF-8 name decoded into CP437 with its C1
// controls and format characters dropped, a CP437 name as it is. Nothing of
// the hostile characters reaches the hub's files, the standings it sends or
// a member's bulletins.
#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "league/exporter.h"
#include "league/importer.h"
#include "league/keys.h"
#include "league/packet.h"
#include "league_fixture.h"

namespace leaguetest {
namespace {

namespace fs = std::filesystem;

const std::string kHostile = "Eve\xC2\x9B" "2J\xC2\x9D\xE2\x80\xAE\xE2\x80\x8BPWN";

// A packet as a board writes it itself, signed with its key.
std::string SignedText(const std::string& body, const Board& signer) {
    league::SecretKey key = league::LoadSecretKey(signer.cfg.key);
    std::array<unsigned char, crypto_sign_BYTES> sig;
    crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(body.data()),
                         body.size(), key.data());
    return body + "sig " + league::ToHex(sig.data(), sig.size()) + "\n";
}

::testing::AssertionResult Clean(const std::string& what, const std::string& bytes) {
    for (const std::string& bad : {std::string("\xC2\x9B"), std::string("\xC2\x9D"),
                                   std::string("\xE2\x80\xAE"), std::string("\xE2\x80\x8B"),
                                   std::string("\xC3\xBC"), std::string("\x9B"),
                                   std::string("\x9D")})
        if (bytes.find(bad) != std::string::npos)
            return ::testing::AssertionFailure() << what << " holds a byte of the UTF-8 names";
    return ::testing::AssertionSuccess();
}

class LeagueReceivedNames : public LeagueFixture, public ::testing::Test {};

TEST_F(LeagueReceivedNames, Utf8NamesAreTakenAsCp437AndTheirControlsGoNowhere) {
    const std::string body =
        "BRIMLEAGUE 1\nkind scores\nboard m1\nname Caf\xC3\xA9 \xE2\x80\xAE" "BBS\nseq 1\n"
        "time 5\nquestions 20\n"
        "entry 900\t01-02-2026\tm1\tx\t" + kHostile + "\n"
        "entry 800\t01-02-2026\tm1\tx\tM\xC3\xBCller\n"
        // An older door's CP437 name: its bytes are letters and stay.
        "entry 700\t01-02-2026\tm1\tx\tJ\x81rgen\n";
    e2e::WriteFile(hub.cfg.inbound + "/brl-m1-1.blg", SignedText(body, m1));
    Enter(hub);
    // The clock of 06-15-2026: the entries' dates are behind it.
    league::ImportResult took = league::Import(hub.cfg, 1781524800);
    ASSERT_EQ(took.taken, std::vector<std::string>{"brl-m1-1.blg"}) << took.refused.size();

    const std::string hubPlain = e2e::ReadFile(hub.dir + "/league.BLT");
    for (const std::string& name : {std::string("Eve2JPWN"), std::string("M\x81ller"),
                                    std::string("J\x81rgen"), std::string("Caf\x82 BBS")})
        EXPECT_NE(hubPlain.find(name), std::string::npos) << name << "\n" << hubPlain;

    // The hub sends the standings on; a member takes them into its bulletins.
    std::vector<std::string> sent = league::Export(hub.cfg, {1781524801, 0});
    ASSERT_EQ(sent.size(), 2u);
    fs::copy_file(sent[1], m2.cfg.inbound + "/" + fs::path(sent[1]).filename().string());
    Enter(m2);
    ASSERT_EQ(league::Import(m2.cfg, 1781524802).taken.size(), 1u);
    EXPECT_NE(e2e::ReadFile(m2.dir + "/league.BLT").find("Eve2JPWN"), std::string::npos);

    for (const std::string& file :
         {hub.dir + "/league.BLT", hub.dir + "/leagueG.BLT", hub.dir + "/" + league::STATE_FILE,
          sent[0], sent[1], m2.dir + "/league.BLT", m2.dir + "/leagueG.BLT",
          m2.dir + "/" + league::STATE_FILE}) {
        ASSERT_TRUE(e2e::FileThere(file)) << file;
        EXPECT_TRUE(Clean(file, e2e::ReadFile(file)));
    }
}

}  // namespace
}  // namespace leaguetest
