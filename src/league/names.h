// Names from other boards, made safe as the door makes its callers' names
// safe for its top ten (the door's own SafeText): in the door's character
// set, CP437 (a UTF-8 name decoded, its C1 controls and format characters
// dropped), every control character a blank, and no comma, which ends an
// item in the door's lists.
#pragma once
#include <string>

namespace league {

std::string CleanName(const std::string& name);
std::string Trim(const std::string& text);

}  // namespace league
