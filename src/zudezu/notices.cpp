#include "zudezu/notices.h"

#include "platform/Files.h"
#include "platform/Platform.h"
#include "platform/SafeText.h"

namespace {

constexpr const char* ErrorLog = "ZUDEZU.ERR";
std::string faultText;

}  // namespace

void SysopNotice(const std::string& text) {
    if (Notices* n = Sys().notices) n->Say("brimval: " + safetext::Printable(text));
}

void LogNotice(const std::string& text) {
    SysopNotice(text);
    Platform& p = Sys();
    if (!p.clock) return;
    const std::string entry = "ReruDirar: " + safetext::Printable(text) + " ON " +
                              p.clock->DateText() + " AT " + p.clock->TimeText() + "\r\n";
    try {
        files::AppendOnce(ErrorLog, entry, 0);
    } catch (...) {
        // The standard-error line is all the sysop gets then.
    }
}

void RememberFaultText(const std::string& text) { faultText = text; }

std::string TakeFaultText() {
    std::string text;
    text.swap(faultText);
    return text;
}
