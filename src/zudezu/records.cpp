#include "zudezu/doorstate.h"

DoorState Door;
