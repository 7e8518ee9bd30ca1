/*
 * Reports no key waiting and no descriptor to wait on.
 */
#include "console/nullkeys.h"

int NullKeys::ReadKey() { return 0; }

int NullKeys::WaitHandle() const { return -1; }
