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

void LogOutsideErrorLog(int code, int place, const std::string& text, bool isError) {
    SysopNotice(text);
    const std::string kind = isError ? "error-" + std::to_string(code) : std::string("notice");
    const std::string line = sessionlog::Problem(kind, place, text);
    if (!sessionlog::Append(line)) sessionlog::SystemLog(line);
}

void LogEndWithoutError(int code, int place, const std::string& text) {
    sessionlog::ErrorEnd(code);
    LogOutsideErrorLog(code, place, text, true);
}

void RememberFaultText(const std::string& text) { faultText = text; }

std::string TakeFaultText() {
    std::string text;
    text.swap(faultText);
    return text;
}
