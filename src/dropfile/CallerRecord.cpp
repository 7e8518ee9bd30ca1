#include "dropfile/CallerRecord.h"

CallerRecord Caller;
