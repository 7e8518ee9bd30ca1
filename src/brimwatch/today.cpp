#include "brimwatch/today.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "brimwatch/sessionlog.h"
#include "brimwatch/text.h"

namespace brimwatch {

namespace {

// No line of the log is near this long; a longer one is damage, passed over
// without being held.
constexpr size_t MostLine = 4096;

}  // namespace

std::string SessionLogPath(const std::string& named) {
    if (!named.empty()) return named;
    const char* log = std::getenv("RERUDIRAR_LOG");
    return log && *log ? log : "brimval.log";
}

std::string TodaysDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

int ShowDay(const std::string& path, const std::string& date, std::FILE* out, std::FILE* err) {
    const bool utf8 = LocaleIsUtf8();
    const std::string shownPath = ShownName(path, utf8);
    // Not blocking, so a FIFO put in the log's place cannot hold brimwatch.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno == ENOENT) {
        std::fprintf(out, "No session log at %s yet: no sessions today (%s).\n", shownPath.c_str(), date.c_str());
        return 0;
    }
    if (fd < 0) {
        std::fprintf(err, "brimwatch: cannot read the session log %s: %s\n", shownPath.c_str(),
                     std::strerror(errno));
        return 1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        std::fprintf(err, "brimwatch: the session log %s is not a file\n", shownPath.c_str());
        return 1;
    }
    DayGatherer gatherer(date);
    std::string line;
    bool overlong = false;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            std::fprintf(err, "brimwatch: cannot read the session log %s: %s\n", shownPath.c_str(),
                         std::strerror(error));
            return 1;
        }
        if (n == 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            if (c == '\n') {
                if (!overlong) gatherer.Take(line);
                line.clear();
                overlong = false;
            } else if (!overlong && line.size() < MostLine) {
                line += c;
            } else {
                overlong = true;
                line.clear();
            }
        }
    }
    ::close(fd);
    // A last line without its end (being written as this reads) is read as
    // it is: whole, it is a session; torn, it is counted as damage.
    if (!overlong && !line.empty()) gatherer.Take(line);
    std::fputs(FormatDay(gatherer.Finish(), date, path, utf8).c_str(), out);
    return 0;
}

}  // namespace brimwatch
