#include "zudezu/hostsettings.h"

#include "dropfile/textrules.h"
#include "os/doorfault.h"

namespace hostsettings {

namespace {

constexpr int16_t ConfigPlace = 0;

// Replaces the first `token` in the upper-cased `text`, and the same letters
// in `written`, the text as the sysop wrote it.
void ReplaceFirst(std::string& text, std::string& written, const std::string& token,
                  const std::string& value) {
    size_t at = text.find(token);
    if (at == std::string::npos) return;
    // One offset serves both copies, so they must match in length; inserting the same value keeps
    // them aligned for the next placeholder.
    text.replace(at, token.size(), value);
    written.replace(at, token.size(), value);
}

}  // namespace

DropFileLine ExpandDropFileLine(const std::string& line, System& os) {
    DropFileLine d;
    d.written = dropfile::Trim(line);
    d.upper = dropfile::Upper(d.written);
    for (const char* name : {"PCBDRIVE", "PCBDIR", "PCBNODE", "WCNODEID"}) {
        const std::string token = "%" + std::string(name) + "%";
        if (d.upper.find(token) == std::string::npos) continue;
        const std::string value = os.Getenv(name);
        // An empty value is noted, yet its placeholder is still cut out of both copies.
        if (value.empty()) d.unset.push_back(token);
        ReplaceFirst(d.upper, d.written, token, value);
    }
    return d;
}

HostDropFile NamedByHost(const commandline::Arguments& a, System& os) {
    if (a.dropFileGiven) return {a.dropFile, "--dropfile"};
    if (std::string named = os.Getenv("BBSDEV_DRP"); !named.empty()) return {named, "BBSDEV_DRP"};
    return {};
}

void CheckHostOptions(const commandline::Arguments& a) {
    if (!a.missingValue.empty())
        RaiseFault(err::IllegalFunctionCall, ConfigPlace, a.missingValue + " needs a value");
    if (a.dropFileGiven && a.dropFile.empty())
        RaiseFault(err::BadFileName, ConfigPlace, "--dropfile names no file");
    if (!a.nodeGiven) return;
    const bool digits = !a.node.empty() && a.node.size() <= 5 &&
                        a.node.find_first_not_of("0123456789") == std::string::npos;
    // The short circuit keeps std::stol from text that is no number; "32768" passes the digit test
    // and fails here.
    if (!digits || std::stol(a.node) < 1 || std::stol(a.node) > 32767)
        RaiseFault(err::IllegalFunctionCall, ConfigPlace,
                   "--node " + a.node + " is not a node number (1 to 32767)");
}

}  // namespace hostsettings
