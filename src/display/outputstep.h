// One display step (a DisplayText call, a screen file's page, a clear):
// its pieces of text for the caller go out as one write when the step ends,
// not one write (and one carrier check) each. Steps nest; the outermost
// sends. A wait or pause inside a step sends what came before it first.
#pragma once

class SerialLine;

class OutputStep {
public:
    OutputStep();
    // Sends what the step gathered; a carrier lost meanwhile is acted on at
    // the door's next step or wait, never from here.
    ~OutputStep();
    OutputStep(const OutputStep&) = delete;
    OutputStep& operator=(const OutputStep&) = delete;

    // Ends the step: sends, then acts on a carrier lost while sending.
    void End();

private:
    SerialLine* line_;
};
