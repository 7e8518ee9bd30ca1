// The top-ten data file "brimval.BUL" (and, after a line "--", the plain
// bulletin): loaded, a score offered, the list shown to the caller. The data
// file's first line names the bulletin; the list is only written back when
// that is a plain name in this directory, so the input never steers a write
// elsewhere.
#include <cstddef>
#include <cstdint>

#include "dropfile/callerrecord.h"
#include "fuzz/FuzzDoor.h"
#include "fuzz/Samples.h"
#include "game/bltsubs.h"

namespace {

bool PlainName(const std::string& name) {
    if (name.empty() || name.size() > 100 || name[0] == '.') return false;
    for (char c : name)
        if (c <= ' ' || c > '~' || c == '/' || c == '\\') return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Session session;
    fuzz::RemoteCaller();
    Caller.UserName = "John Smith";
    std::vector<std::string> part = fuzz::Parts(data, size, 2);
    fuzz::Put("brimval.BUL", part[0]);
    int32_t score = size >= 4 ? static_cast<int32_t>(data[0] | data[1] << 8 | data[2] << 16 |
                                                     static_cast<uint32_t>(data[3]) << 24)
                              : 1000;
    fuzz::Run([&] {
        LoadTopTen();
        if (!PlainName(TopTenBulletinName)) return;
        fuzz::Put(TopTenBulletinName, part[1]);
        TopTenPrompt("N");
        if (score & 1)
            UpdateTopTen(score / 2);
        else
            SetTopTenScore(score / 2);
        TopTenPrompt("N");
    });
    return 0;
}
