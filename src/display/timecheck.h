// Time limit and keyboard inactivity.
#pragma once
#include <cstdint>
int32_t SecondsOfDay();
void CheckTime(int32_t& LastKey);
