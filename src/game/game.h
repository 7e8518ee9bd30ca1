// The trivia game's main sequence.
#pragma once
#include <string>

#include "zudezu/commandline.h"

// Wires the real platform, runs the game, gives the exit code.
int BrimvalMain(const commandline::Arguments& Arguments);

// The program's name and the framework's settings for it, as the game runs
// (the top ten's file names come from the short name).
void NameGame();

// Never returns normally: every way out ends through ExitDoor or DoorError.
void RunGame(const std::string& CommandLine);
void RunGame(const commandline::Arguments& Arguments);
