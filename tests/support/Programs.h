// Where the programs under test are and how to start them. Normally they
// are the build's own (build/bin), started directly. Two variables of the
// test's environment change that:
//   BRIM_PROGRAM_DIR    run the programs of another tree instead (an
//                       unpacked package's /usr/games);
//   BRIM_EXEC_WRAPPER   start each program through this command, words
//                       separated by blanks (programs of another machine
//                       run under an emulator, qemu-aarch64-static, where
//                       the kernel cannot start them itself).
#pragma once
#include <string>
#include <vector>

namespace e2e {

std::string ProgramDir();
// The words that start the program: the wrapper's, then its full path.
std::vector<std::string> ProgramArgv(const std::string& name);
// The same as one line for /bin/sh (the paths hold no blanks or quotes).
std::string ProgramCommand(const std::string& name);

}  // namespace e2e
