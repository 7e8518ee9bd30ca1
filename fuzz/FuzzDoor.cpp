#include "fuzz/FuzzDoor.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "dropfile/callerrecord.h"
#include "zudezu/doorstate.h"
#include "zudezu/zudezu.h"

namespace fuzz {
namespace {

constexpr int64_t DayMs = 24LL * 3600 * 1000;
constexpr int64_t HangMs = 2 * DayMs;

std::unique_ptr<Machine> machine;
std::string scratch;

void EmptyScratch() {
    DIR* dir = ::opendir(".");
    if (!dir) std::abort();
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(dir);
    for (const std::string& n : names) ::unlink(n.c_str());
}

void EnterScratch() {
    if (!scratch.empty()) {
        if (::chdir(scratch.c_str()) != 0) std::abort();
        return;
    }
    // A memory file system when there is one: the door flushes every file
    // it writes, which on a disk costs more than the door itself.
    std::string templ = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    templ += "/brimfuzz.XXXXXX";
    if (!::mkdtemp(templ.data())) std::abort();
    scratch = templ;
    if (::chdir(scratch.c_str()) != 0) std::abort();
    // The directory goes with the process.
    std::atexit([] {
        if (::chdir(scratch.c_str()) != 0) return;
        EmptyScratch();
        if (::chdir("/") == 0) ::rmdir(scratch.c_str());
    });
}

}  // namespace

std::string Clock::TimeText() {
    int64_t s = nowMs / 1000;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(s / 3600),
                  static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
    return buf;
}

void Clock::Advance(int64_t ms) { nowMs = (nowMs + ms) % DayMs; }

void Clock::SleepMilliseconds(int ms) {
    if (ms > 0) M().waiter.WaitForInput(ms);
}

void Line::ComOpen(int16_t port, int16_t& irqOrStatus, int16_t, int16_t, int32_t, int16_t,
                   int16_t useFossil) {
    if (port == 0) return;
    open = true;
    if (useFossil) irqOrStatus = 0x1954;
}

int Line::ComReadChar() {
    if (!open) return 0;
    if (incoming.empty()) {
        carrier = false;
        return 0;
    }
    int c = incoming.front();
    incoming.pop_front();
    return c;
}

bool Line::ComCharWaiting() {
    if (!open) return false;
    if (!carrier || incoming.empty()) {
        // The caller has typed everything: the line drops, as a caller who
        // hangs up does, so every input comes to an end.
        carrier = false;
        RaiseCarrierSignal();
        return false;
    }
    return true;
}

void Line::ComSendText(std::string_view text) {
    if (!open) return;
    if (!carrier) {
        RaiseCarrierSignal();
        return;
    }
    sent += text.size();
}

int Keys::ReadKey() {
    if (codes.empty()) return 0;
    int c = codes.front();
    codes.pop_front();
    return c;
}

void Waiter::WaitForInput(int maxMs) {
    if (maxMs < 0) maxMs = 0;
    waitedMs += maxMs;
    if (waitedMs > HangMs) {
        std::fprintf(stderr, "fuzz: the door is still waiting after two days\n");
        std::abort();
    }
    M().clock.Advance(maxMs);
}

std::string System::Getenv(const std::string& name) {
    auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
}

Machine& M() { return *machine; }

Session::Session() : previous_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (previous_ < 0) std::abort();
    EnterScratch();
    EmptyScratch();
    machine = std::make_unique<Machine>();
    Door = DoorState{};
    Caller = CallerRecord{};
    Door.CrLf = "\r\n";
    Door.EscChar = "\x1b";
    Door.SpaceChar = " ";
    Door.CursorRow = 1;
    Door.CursorColumn = 1;
    Door.ProgramTitle = "Brimvale Trivia";
    Door.ProgramVersion = " v1.0";
    Door.ProgramShortName = "brimval";
    Door.KeyboardTimeout = 240;
    Platform& p = Sys();
    p.serial = &machine->line;
    p.lines = &machine->lines;
    p.console = &machine->console;
    p.mirror = nullptr;
    p.keys = &machine->keys;
    p.clock = &machine->clock;
    p.waiter = &machine->waiter;
    p.system = &machine->system;
}

Session::~Session() {
    if (::fchdir(previous_) != 0) std::abort();
    ::close(previous_);
}

HandedOver Lines::Inherited(int fd) const {
    switch (fd) {
        case 3: return HandedOver::Terminal;
        case 4: return HandedOver::Other;
        case 5: return HandedOver::Socket;
        default: return HandedOver::Nothing;
    }
}

SerialLine& Lines::Use(const LineChoice&) { return M().line; }

void Put(const std::string& name, std::string_view bytes) {
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        std::abort();
    std::fclose(f);
}

void Run(const std::function<void()>& body) {
    try {
        DoorEntry(body);
    } catch (const DoorExit&) {
    }
}

std::vector<std::string> Parts(const uint8_t* data, size_t size, size_t count) {
    std::string all(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    const std::string sep = "\n--\n";
    size_t from = 0;
    while (parts.size() + 1 < count) {
        size_t at = all.find(sep, from);
        if (at == std::string::npos) break;
        parts.push_back(all.substr(from, at - from));
        from = at + sep.size();
    }
    parts.push_back(all.substr(from));
    parts.resize(count);
    return parts;
}

}  // namespace fuzz
