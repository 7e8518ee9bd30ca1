/*
 * Tests the two needs of the sysop's screen separately, so that one run can report both, and
 * changes no locale setting of the process while doing so.
 */
#include "check/sysopscreen.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <string>

#include "console/curseslibrary.h"

namespace check {

namespace {

// Whether the locale named (empty: the environment's) exists and is UTF-8.
bool Utf8Locale(const char* name) {
    locale_t l = ::newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
    if (l == static_cast<locale_t>(nullptr)) return false;
    // The name is compared before freelocale, since the string belongs to the locale object.
    const bool utf8 = std::strcmp(::nl_langinfo_l(CODESET, l), "UTF-8") == 0;
    ::freelocale(l);
    return utf8;
}

}  // namespace

void CheckSysopScreen(Report& found) {
    std::string why;
    if (!LoadCurses(&why))
        found.Problem("ncurses: " + why + ": the sysop's screen (LOCAL, RERUDIRAR_CONSOLE and "
                      "brimwatch) needs it: apt-get install libncursesw6");
    // Either locale is enough; the problem is reported only when both fail.
    if (!Utf8Locale("") && !Utf8Locale("C.UTF-8"))
        found.Problem("no UTF-8 locale (neither the environment's nor C.UTF-8): the sysop's screen "
                      "shows # and * for the PC's blocks: install the package locales, or set LANG "
                      "to a UTF-8 locale that exists");
}

}  // namespace check
