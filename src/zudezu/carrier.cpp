// The door core's "next step" after a serial operation: a carrier loss the
// line has signalled is handled here, outside the serial code.
#include "machine/platform.h"
#include "zudezu/zudezu.h"

void ServiceCarrierSignal() {
    if (Sys().serial && Sys().serial->TakeCarrierSignal()) CarrierLossHandler();
}
