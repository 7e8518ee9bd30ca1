// The console's ANSI interpreter: arbitrary bytes written to the 80 x 25
// model, in pieces, so sequences are cut at every place. The cursor and the
// window must stay on the screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/consolemodel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ConsoleModel model;
    std::string_view all(reinterpret_cast<const char*>(data), size);
    size_t step = size > 0 ? data[0] % 7 + 1 : 1;
    for (size_t at = 0; at < all.size(); at += step) {
        model.Write(all.substr(at, step));
        if (model.CursorRow() < 1 || model.CursorRow() > ConsoleModel::Rows ||
            model.CursorColumn() < 1 || model.CursorColumn() > ConsoleModel::Columns)
            std::abort();
    }
    model.Write(all);
    if (model.CursorRow() < 1 || model.CursorRow() > ConsoleModel::Rows ||
        model.CursorColumn() < 1 || model.CursorColumn() > ConsoleModel::Columns)
        std::abort();
    return 0;
}
