#include "game/game.h"
#include "zudezu/commandline.h"

int main(int argc, char** argv) { return BrimvalMain(commandline::FromArgv(argc, argv)); }
