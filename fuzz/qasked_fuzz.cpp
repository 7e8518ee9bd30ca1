// The asked-question log "qasked.dat" another node left, read while drawing
// the questions of a game from a whole bank.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzDoor.h"
#include "fuzz/Samples.h"
#include "game/questions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Session session;
    fuzz::PutQuestionBank();
    fuzz::Put(ASKED_LOG, std::string_view(reinterpret_cast<const char*>(data), size));
    fuzz::Run([&] {
        QuestionDraw draw(fuzz::ScriptedRandom(data, size));
        for (int k = 0; k < 40; ++k)
            if (!draw.DrawQuestion()) break;
    });
    return 0;
}
