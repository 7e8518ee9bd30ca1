#include "dropfile/callerrecord.h"

CallerRecord Caller;
