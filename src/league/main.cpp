// BRIMLEAGUE: league play between boards. Run from the door directory by the
// nightly event, after brimaint: "brimleague export", then "brimleague import".
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "league/config.h"
#include "league/exporter.h"
#include "league/importer.h"
#include "league/keys.h"
#include "league/leaguefiles.h"
#include "usage/usage.h"

namespace {

int Run(const std::string& command, const std::string& configPath) {
    league::InitCrypto();
    long long now = static_cast<long long>(std::time(nullptr));
    if (command == "keygen") {
        // Keys may be made before the rest of the configuration is written.
        league::Config cfg;
        if (auto text = league::ReadFileIfExists(configPath, 64 * 1024))
            cfg = league::ParseConfig(*text, configPath, false);
        league::GenerateKeys(cfg.key, cfg.pub);
        std::printf("brimleague: wrote %s (keep it secret) and %s (give it to the hub)\n",
                    cfg.key.c_str(), cfg.pub.c_str());
        return 0;
    }
    league::Config cfg = league::LoadConfig(configPath);
    if (command == "export") {
        for (const std::string& path : league::Export(cfg, {now, 0}))
            std::printf("brimleague: wrote %s\n", path.c_str());
        return 0;
    }
    league::ImportResult r = league::Import(cfg, now);
    for (const std::string& name : r.taken) std::printf("brimleague: took %s\n", name.c_str());
    for (const auto& [name, why] : r.refused)
        std::printf("brimleague: refused %s (moved to bad/): %s\n", name.c_str(), why.c_str());
    for (const std::string& name : r.alreadyTaken)
        std::printf("brimleague: removed %s (taken before)\n", name.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string config = "brimleague.cfg", command;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help") {
            std::fputs(usage::Brimleague, stdout);
            return 0;
        }
        if (a == "-c" && i + 1 < argc) {
            config = argv[++i];
        } else if (command.empty() && (a == "keygen" || a == "export" || a == "import")) {
            command = a;
        } else {
            std::fputs(usage::Brimleague, stderr);
            return 2;
        }
    }
    if (command.empty()) {
        std::fputs(usage::Brimleague, stderr);
        return 2;
    }
    try {
        return Run(command, config);
    } catch (const league::LeagueError& e) {
        std::fprintf(stderr, "brimleague: %s\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brimleague: %s\n", e.what());
        return 1;
    }
}
