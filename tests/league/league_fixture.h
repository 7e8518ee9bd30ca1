// A hub and two members in one scratch directory: their configurations,
// keys and roster, with the process working in whichever board is in turn.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <string>

#include "league/config.h"
#include "league/keys.h"
#include "support/E2eFiles.h"

namespace leaguetest {

struct Board {
    std::string dir;
    league::Config cfg;
};

class LeagueFixture {
public:
    LeagueFixture() {
        league::InitCrypto();
        hub = Make("hub", "Hub BBS", "hub");
        m1 = Make("m1", "Member One", "hub");
        m2 = Make("m2", "Member Two", "hub");
        e2e::WriteFile(hub.cfg.roster,
                       "# members\nm1 " + PublicHex(m1) + "\nm2 " + PublicHex(m2) + "\n");
    }
    ~LeagueFixture() { (void)::chdir(previous_.c_str()); }

    // Works in the board's directory (the tool's files are in the current one).
    void Enter(const Board& b) { std::filesystem::current_path(b.dir); }
    std::string PublicHex(const Board& b) {
        std::string text = e2e::ReadFile(b.dir + "/brimleague.pub");
        return text.substr(0, text.find('\n'));
    }

    e2e::ScratchDir root;
    Board hub, m1, m2;

private:
    Board Make(const std::string& id, const std::string& name, const std::string& hubId) {
        Board b;
        b.dir = root / id;
        std::filesystem::create_directories(b.dir + "/in");
        std::filesystem::create_directories(b.dir + "/out");
        std::string text = "board " + id + "\nname " + name + "\nhub " + hubId + "\noutbound " +
                           b.dir + "/out\ninbound " + b.dir + "/in\n";
        if (id != hubId) text += "hubkey " + root.Path() + "/" + hubId + "/brimleague.pub\n";
        e2e::WriteFile(b.dir + "/brimleague.cfg", text);
        b.cfg = league::ParseConfig(text, "brimleague.cfg");
        league::GenerateKeys(b.dir + "/brimleague.key", b.dir + "/brimleague.pub");
        b.cfg.key = b.dir + "/brimleague.key";
        b.cfg.pub = b.dir + "/brimleague.pub";
        b.cfg.roster = b.dir + "/brimleague.rst";
        if (id != hubId) b.cfg.hubKey = root.Path() + "/" + hubId + "/brimleague.pub";
        return b;
    }
    std::string previous_ = std::filesystem::current_path();
};

}  // namespace leaguetest
