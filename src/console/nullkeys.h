// The keyboard of a door without a sysop terminal: no key ever arrives.
#pragma once
#include "console/keysource.h"

class NullKeys : public KeySource {
public:
    int ReadKey() override;
    int WaitHandle() const override;
};
