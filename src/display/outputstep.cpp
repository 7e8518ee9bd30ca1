#include "display/outputstep.h"

#include "machine/platform.h"
#include "zudezu/zudezu.h"

OutputStep::OutputStep() : line_(Sys().serial) {
    if (line_) line_->HoldOutput();
}

OutputStep::~OutputStep() {
    if (line_) line_->ReleaseOutput();
}

void OutputStep::End() {
    if (!line_) return;
    SerialLine* line = line_;
    line_ = nullptr;
    line->ReleaseOutput();
    ServiceCarrierSignal();
}
