// The trivia game's main sequence.
#pragma once
#include <string>

// Wires the real platform, runs the game, gives the exit code.
int BrimvalMain(const std::string& CommandLine);

// Never returns normally: every way out ends through ExitDoor or DoorError.
void RunGame(const std::string& CommandLine);
