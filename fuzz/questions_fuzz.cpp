// The question files: the input is cut into "quesnu1", "quesnu2", ... at lines
// "--" (files past the parts are missing). The draw reads them, each question
// drawn is shown on the board as the game shows it.
#include <cstddef>
#include <cstdint>

#include "dropfile/callerrecord.h"
#include "fuzz/FuzzDoor.h"
#include "fuzz/Samples.h"
#include "game/questions.h"
#include "game/session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Session session;
    fuzz::RemoteCaller();
    std::vector<std::string> part = fuzz::Parts(data, size, QUESTION_FILES + 1);
    for (int f = 1; f <= QUESTION_FILES; ++f)
        if (!part[static_cast<size_t>(f - 1)].empty())
            fuzz::Put(QuestionFileName(f), part[static_cast<size_t>(f - 1)]);
    fuzz::Run([&] {
        QuestionDraw draw(fuzz::ScriptedRandom(data, size));
        draw.StartGame();
        for (int k = 0; k < 12; ++k) {
            std::optional<QuestionRecord> q = draw.DrawQuestion();
            if (!q) break;
            ShowQuestion(*q);
        }
    });
    return 0;
}
