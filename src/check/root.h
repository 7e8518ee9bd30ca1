// Root passes every permission check, so a check run as root says nothing
// about the door's user: it names the user who must run it.
#pragma once
#include <string>

#include "zudezu/commandline.h"

namespace check {

// True, after telling on `out`, when the check must be run as another
// user: run as root in a door directory that root does not own.
bool NeedsDoorUser(const commandline::Arguments& Arguments, const std::string& Program);

}  // namespace check
