#include "support/WireScreens.h"

#include <cstdio>

namespace {

std::string VtShot(const VtScreen& s) {
    std::string text;
    char cell[16];
    for (int r = 1; r <= s.Rows(); ++r) {
        for (int c = 1; c <= s.Columns(); ++c) {
            std::snprintf(cell, sizeof cell, "%02x%x%x%c%c%c ", s.Char(r, c), s.Fore(r, c) & 15,
                          s.Back(r, c) & 7, s.Bold(r, c) ? 'b' : '-', s.Blink(r, c) ? 'k' : '-',
                          s.DefaultBack(r, c) ? 'd' : '-');
            text += cell;
        }
        text += '\n';
    }
    return text + "cursor " + std::to_string(s.CursorRow()) + "," + std::to_string(s.CursorColumn()) + "\n";
}

// The first row that differs, both ways, and the cursor lines.
std::string FirstDifference(const std::string& a, const std::string& b) {
    size_t start = 0;
    while (start < a.size() && start < b.size()) {
        const size_t endA = a.find('\n', start), endB = b.find('\n', start);
        const std::string ra = a.substr(start, endA - start), rb = b.substr(start, endB - start);
        if (ra != rb) return "\n  " + ra + "\n  " + rb;
        if (endA == std::string::npos || endB == std::string::npos) break;
        start = endA + 1;
    }
    return a == b ? std::string() : "\n(lengths differ)";
}

}  // namespace

WireScreens::WireScreens(bool utf8) : utf8_(utf8) {
    VtScreen::Setup xterm = VtScreen::Xterm();
    xterm.utf8 = utf8;
    VtScreen::Setup light = xterm;
    light.lightBackground = true;
    VtScreen::Setup pcDriver = VtScreen::PcDriver();
    pcDriver.utf8 = utf8;
    if (!utf8) {
        pc_ = std::make_unique<AnsiSysScreen>();
        names_.push_back("ANSI.SYS");
    }
    for (const auto& [name, setup] : {std::pair{"BBS terminal (libvterm)", pcDriver},
                                      std::pair{"xterm, dark (libvterm)", xterm},
                                      std::pair{"xterm, light (libvterm)", light}}) {
        vt_.push_back(std::make_unique<VtScreen>(25, 80, setup));
        names_.push_back(name);
    }
}

void WireScreens::Feed(std::string_view wire) {
    if (pc_) pc_->Feed(wire);
    for (auto& vt : vt_) vt->Feed(wire);
}

WireScreens::Shot WireScreens::Take() const {
    Shot shot;
    if (pc_) shot.screens.push_back(pc_->Dump());
    for (const auto& vt : vt_) shot.screens.push_back(VtShot(*vt));
    return shot;
}

std::string WireScreens::Difference(const Shot& a, const Shot& b) const {
    for (size_t i = 0; i < a.screens.size() && i < b.screens.size(); ++i)
        if (a.screens[i] != b.screens[i])
            return names_[i] + " differs:" + FirstDifference(a.screens[i], b.screens[i]);
    return {};
}
