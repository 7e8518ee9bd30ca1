#include "zudezu/DoorState.h"

DoorState Door;
