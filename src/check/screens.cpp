/*
 * Goes through GAME_SCREENS and test-reads each as the file display does, adding a Problem to the
 * caller's report for one that is missing or unreadable, so that one bad screen does not hide the
 * next.
 */
#include "check/screens.h"

#include <string>

#include "check/access.h"
#include "files/files.h"
#include "game/session.h"
#include "os/doorfault.h"

namespace check {

namespace {
constexpr int16_t ShowPlace = 3501;  // where the file display reads a screen
}

void CheckScreens(Report& found) {
    for (const char* screen : GAME_SCREENS) {
        const std::string name = screen;
        if (!files::Exists(name) && !files::IsDirectory(name)) {
            found.Problem("screen " + name + " is missing from " + DoorDirectory() +
                          ": callers see \"File not found!\" in its place; copy it from "
                          "/usr/share/brimvale/door");
            continue;
        }
        // The bytes are thrown away: what matters is whether the read raises a DoorFault.
        try {
            (void)files::ReadAll(name, ShowPlace, files::SCREEN_FILE_LIMIT);
        } catch (const DoorFault& f) {
            found.Problem("screen " + name + ": " + f.what() +
                          ": the game cannot show it; put a readable screen file of at most 1 MB there");
        }
    }
}

}  // namespace check
