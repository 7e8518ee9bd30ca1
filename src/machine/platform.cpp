#include "machine/platform.h"

Platform& Sys() {
    static Platform platform;
    return platform;
}

void FlushConsole() {
    Platform& p = Sys();
    if (p.mirror && p.console) p.mirror->Draw(*p.console);
    if (p.watch && p.console) p.watch->Draw(*p.console);
}

void FlushBeforeBlocking() {
    FlushConsole();
    if (Platform& p = Sys(); p.serial) p.serial->ComFlush();
}
