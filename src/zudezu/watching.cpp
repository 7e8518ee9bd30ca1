/*
 * Starts the watch point for the caller's node and, on request, builds a fresh snapshot of the
 * session from Door, Caller and the line. Nothing is kept between calls. The node, the question
 * numbers and the idle time are brought out of the negative before their casts to unsigned, where
 * a negative value would wrap to a large one.
 */
#include "zudezu/watching.h"

#include "display/timecheck.h"
#include "dropfile/callerrecord.h"
#include "machine/platform.h"
#include "os/safetext.h"
#include "zudezu/doorstate.h"
#include "zudezu/callerline.h"

namespace {
constexpr int32_t SecondsPerDay = 86400;
}

void StartWatching() {
    if (Sys().watch) Sys().watch->Start(Caller.Node);
}

watch::NodeInfo WatchedNodeInfo() {
    watch::NodeInfo info;
    info.node = static_cast<uint16_t>(Caller.Node < 1 ? 1 : Caller.Node);
    if (Caller.LocalMode == 1) {
        info.line = watch::LineKind::Local;
    } else {
        switch (PickedCallerLine().backend) {
            case LineBackend::Streams: info.line = watch::LineKind::Stdio; break;
            case LineBackend::Socket: info.line = watch::LineKind::Socket; break;
            case LineBackend::Device: info.line = watch::LineKind::Serial; break;
        }
    }
    info.charset = Sys().serial && Sys().serial->Charset() == LineCharset::Utf8 ? watch::Charset::Utf8
                                                                               : watch::Charset::Cp437;
    info.question = static_cast<uint16_t>(Door.ProgressQuestion < 0 ? 0 : Door.ProgressQuestion);
    info.questions = static_cast<uint16_t>(Door.ProgressQuestions < 0 ? 0 : Door.ProgressQuestions);
    info.score = Door.ProgressScore;
    info.minutesLeft = Door.TimeLeft;
    // Both times count from midnight: a last key at 86390 and a clock now at 5 give -86385, and
    // adding a day gives the true 15 seconds.
    int32_t idle = SecondsOfDay() - Door.LastKeyTime;
    if (idle < 0) idle += SecondsPerDay;  // midnight passed
    info.secondsSinceKey = static_cast<uint32_t>(idle);
    // The BBS's bytes about the caller never reach a sysop's terminal raw.
    info.name = safetext::Printable(Caller.UserName).substr(0, watch::MaxNameBytes);
    return info;
}
