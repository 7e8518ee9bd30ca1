#include "game/league.h"

#include "display/display.h"
#include "display/namecas2.h"
#include "display/outputstep.h"
#include "dropfile/callerrecord.h"
#include "dropfile/textrules.h"
#include "game/bltsubs.h"
#include "files/files.h"
#include "machine/platform.h"
#include "os/safetext.h"
#include "zudezu/doorstate.h"
#include "zudezu/zudezu.h"

namespace {
constexpr int16_t PLACE_LEAGUE_LOG = 1411;
constexpr int16_t PLACE_LEAGUE_SHOW = 1412;
constexpr size_t LEAGUE_NAME_LIMIT = 80;
constexpr size_t BULLETIN_LINES = 14;
}  // namespace

std::string LeagueLogLine(const std::string& UserName, int32_t Score, const std::string& Date) {
    std::string name = safetext::ListName(UserName).substr(0, LEAGUE_NAME_LIMIT);
    NameCase(name);
    return name + "," + std::to_string(Score) + "," + Date + "\r\n";
}

void RecordLeagueGame(int32_t Score) {
    if (!files::Exists(LEAGUE_CONFIG)) return;
    files::AppendOnce(LEAGUE_LOG, LeagueLogLine(Caller.UserName, Score, Sys().clock->DateText()),
                      PLACE_LEAGUE_LOG);
}

void LeagueTopTenPrompt() {
    if (!files::Exists(LEAGUE_BULLETIN)) return;
    ClearScreen(0);
    DisplayText("              Would you like to see the League Top Ten? [Y/n] > ", 14, 0, 0, 0,
                11, 1, 0, 0, 0, 0);
    InputLine(1, 0, 10, 0, 1, "", 11, 0, 0, 0, 1);
    if (dropfile::Upper(Door.InputResult) == "N") return;
    std::optional<std::string> bytes = files::ReadIfExists(LEAGUE_BULLETIN, PLACE_LEAGUE_SHOW);
    if (!bytes) return;
    OutputStep step;  // the clear and the list in one write
    ClearScreen(0);
    ShowBulletin(files::SplitLines(*bytes, BULLETIN_LINES));
}
