// The fixture of the door core's input tests: a caller who has just come in,
// so the status line's bookkeeping leaves the caller's whole time.
#pragma once
#include "support/FakePlatform.h"

class InputLineFixture : public DoorTest {
protected:
    void SetUp() override {
        Door.DoorStartMinute = static_cast<int16_t>(clock.Seconds() / 60);
        Caller.LogonMinute = Door.DoorStartMinute;
        // Start-up leaves the text window above the status line.
        console.SetWindow(1, 23);
    }
};
