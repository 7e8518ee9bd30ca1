// Names of the run-time error numbers, as the error banner shows them.
#pragma once

// "Undefined error" for a number the table does not hold.
const char* ErrorName(int ErrorCode);
