/*
 * Follows the command line to the configuration and from there to the node's drop file, reporting
 * problems on the way. Faulty host options or a bad question count do not end the walk; a
 * configuration that is missing, unreadable or too short does, because the later steps need its
 * lines. An empty result means a local session or a problem already reported. A drop file that is
 * returned has a format that is not null.
 */
#include "check/configuration.h"

#include <vector>

#include "check/access.h"
#include "dropfile/textrules.h"
#include "files/files.h"
#include "game/gamefiles.h"
#include "os/doorfault.h"
#include "zudezu/doorstate.h"
#include "zudezu/hostsettings.h"

namespace check {

namespace {

constexpr int16_t ConfigPlace = 0;
constexpr size_t GtUserPortLine = 4;  // lines 5 and 6, counted from 0
constexpr size_t GtUserNodeLine = 5;
constexpr int16_t GtUserKind = 9;

const char* const Formats =
    "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT, DORINFOx.DEF, SFDOORS.DAT, "
    "GTUSER.BBS, TRIBBS.SYS, DOOR32.SYS or BBSDEV.DRP";

// The configuration's name: the first word of the command line, as
// start-up takes it.
std::string ConfigurationName(const std::string& line) {
    // Leading blanks go first, or the search for a blank would stop at once and give an empty
    // name: "  brimval.cfg 2" gives "brimval.cfg". A line without a blank is taken whole, since
    // find then gives npos.
    const std::string typed = dropfile::TrimLeft(line);
    return dropfile::Trim(typed.substr(0, typed.find(' ')));
}

// The questions per day as the game reads them (line 5, or the shared
// brimval.cfg's for a node file of four lines).
void CheckQuestionsPerDay(const std::string& name, Report& found) {
    // ReadQuestionsPerDay takes no argument, so the file is named through the shared Door state,
    // which must be set before the call and keeps this name afterwards. The count itself is
    // dropped; only a fault matters.
    Door.ConfigPath = name;
    try {
        (void)ReadQuestionsPerDay();
    } catch (const DoorFault& f) {
        found.Problem(name + " line 5 (questions per day): " + f.what() +
                      ": give the number of questions a game asks there (instbrim writes it)");
    }
}

std::optional<NodeDropFile> DropFileOf(const std::string& name, const std::vector<std::string>& lines,
                                       const commandline::Arguments& a, System& os, Report& found) {
    NodeDropFile drop;
    const hostsettings::HostDropFile host = hostsettings::NamedByHost(a, os);
    if (!host.path.empty()) {
        drop.path = host.path;
        drop.setting = host.setting;
    } else {
        const hostsettings::DropFileLine line = hostsettings::ExpandDropFileLine(lines[0], os);
        drop.setting = name + " line 1";
        for (const std::string& token : line.unset)
            found.Problem(drop.setting + " uses " + token + ", which is not set here: check with "
                          "the environment your BBS starts the door with (" +
                          token.substr(1, token.size() - 2) + "=... brimval --check ...)");
        if (line.written.empty()) {
            found.Problem(drop.setting + " names no drop file: give the full path of the file "
                          "your BBS writes for the node (run instbrim)");
            return std::nullopt;
        }
        drop.path = line.written;
    }
    // Only the copy used for the lookup is in capitals; drop.path keeps its spelling, because file
    // names here are case-sensitive.
    drop.format = FindDropFormatByPath(dropfile::Upper(drop.path));
    if (!drop.format) {
        found.Problem("drop file " + drop.path + " (" + drop.setting + ") is none of " + Formats +
                      ": name the file your BBS writes for the node");
        // CheckDropFile follows the format pointer without testing it, so a path of unknown format
        // must not be passed on.
        return std::nullopt;
    }
    if (drop.format->kind == GtUserKind) {
        for (size_t index : {GtUserPortLine, GtUserNodeLine}) {
            // Both lines may be absent: a configuration of four lines has indexes 0 to 3 and skips
            // both, one of five lines has only its port tested. Each number has its own try, so a
            // bad port does not hide a bad node.
            if (index >= lines.size()) continue;
            try {
                (void)dropfile::Number16(dropfile::Trim(lines[index]), ConfigPlace);
            } catch (const DoorFault& f) {
                found.Problem(name + " line " + std::to_string(index + 1) + " (GTUSER.BBS's " +
                              (index == GtUserPortLine ? "port" : "node") + "): " + f.what());
            }
        }
    }
    return drop;
}

}  // namespace

std::optional<NodeDropFile> CheckConfiguration(const commandline::Arguments& a, System& os,
                                               Report& found) {
    try {
        hostsettings::CheckHostOptions(a);
    } catch (const DoorFault& f) {
        // The walk goes on, so one run can show this fault and those of the configuration.
        found.Problem(std::string("command line: ") + f.what() + ": give it as your BBS does");
    }
    if (commandline::IsLocal(a.line)) {
        // The sysop plays here: no drop file; the count comes from brimval.cfg.
        CheckQuestionsPerDay(GAME_CONFIG, found);
        return std::nullopt;
    }
    const std::string name = ConfigurationName(a.line);
    if (name.empty()) {
        found.Problem("no configuration file named: check with the arguments your BBS starts the "
                      "door with (brimval --check brimval.cfg ...)");
        return std::nullopt;
    }
    // This comes before the reading so that a wrong name or a directory gets its own advice
    // instead of a read fault.
    if (!files::Exists(name)) {
        found.Problem("configuration " + name + " is not in " + DoorDirectory() +
                      (files::IsDirectory(name) ? " (that is a directory)" : "") +
                      ": run instbrim there, or name the file your BBS starts the door with");
        return std::nullopt;
    }
    std::vector<std::string> lines;
    try {
        lines = files::ReadLines(name, ConfigPlace);
    } catch (const DoorFault& f) {
        found.Problem("configuration " + name + ": " + f.what());
        return std::nullopt;
    }
    // Four lines are enough, as the fifth may come from the shared brimval.cfg. DropFileOf relies
    // on this test when it takes lines[0].
    if (lines.size() < 4) {
        found.Problem("configuration " + name + " has " + std::to_string(lines.size()) +
                      " line" + (lines.size() == 1 ? "" : "s") +
                      "; the door needs four (drop file, BBS name, your first and last name) "
                      "and a fifth for the questions per day: run instbrim");
        return std::nullopt;
    }
    // A bad question count is reported without holding back the drop file, which the caller can
    // still check.
    CheckQuestionsPerDay(name, found);
    return DropFileOf(name, lines, a, os, found);
}

}  // namespace check
