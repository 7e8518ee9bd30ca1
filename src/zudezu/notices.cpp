#include "zudezu/notices.h"

#include "machine/platform.h"
#include "os/safetext.h"
#include "zudezu/sessionlog.h"
#include "zudezu/zudezu.h"

namespace {

std::string faultText;

}  // namespace

void SysopNotice(const std::string& text) {
    if (Notices* n = Sys().notices) n->Say("brimval: " + safetext::Printable(text));
}

void LogNotice(int code, int place, const std::string& text) {
    SysopNotice(text);
    LogDoorNotice(code, place, text);
}

void LogError(int code, int place, const std::string& text) {
    SysopNotice(text);
    LogDoorNotice(code, place, text, true);
}

void LogEndWithoutError(int code, int place, const std::string& text) {
    SysopNotice(text);
    sessionlog::ErrorEnd(code);
    const std::string line = sessionlog::Problem("error-" + std::to_string(code), place, text);
    if (!sessionlog::Append(line)) sessionlog::SystemLog(line);
}

void RememberFaultText(const std::string& text) { faultText = text; }

std::string TakeFaultText() {
    std::string text;
    text.swap(faultText);
    return text;
}
