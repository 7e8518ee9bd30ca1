// Names from other boards, made safe as the door makes its callers' names
// safe for its top ten: every control character a blank (the door's own
// SafeText), and no comma, which ends an item in the door's lists.
#pragma once
#include <string>

namespace league {

std::string CleanName(const std::string& name);
std::string Trim(const std::string& text);

}  // namespace league
