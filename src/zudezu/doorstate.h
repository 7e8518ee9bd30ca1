// The door core's runtime record: one instance for the life of the program,
// read and written in place by the door, the display layer and the game.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct DoorState {
    // Identity, set by the game before InitDoor.
    std::string ProgramTitle;
    std::string ProgramVersion;
    std::string ProgramShortName;
    int16_t KeyboardTimeout = 0;

    // Installation values, set by InitDoor.
    std::string CommandLine;  // the whole command line, upper-cased (ExitDoor looks for LOCAL)
    std::string CommandTail;
    std::string DropFilePath;
    // The configuration file the door was started with; empty for LOCAL.
    std::string ConfigPath;
    // Its lines as start-up read them, for the game's own lines after them.
    std::vector<std::string> ConfigLines;
    std::string BbsName;
    int16_t UseFossil = 0;
    int16_t ComIrq = 0;
    int16_t FossilStatus = 0;

    // Line input.
    std::string InputResult;
    int16_t LastKeyCode = 0;  // low byte first character, high byte second
    int32_t LastKeyTime = 0;  // seconds since midnight
    int16_t NoInputNewline = 0;
    int16_t LiteralText = 0;

    // Screen and console.
    int16_t CursorRow = 0;
    int16_t CursorColumn = 0;
    int16_t HelpLineShown = 0;
    int16_t ChatActive = 0;
    // Who typed the last sysop key: 0 the door's own terminal, else the
    // number of the watcher (brimwatch) it came from.
    int16_t SysopKeyFrom = 0;
    // 1: the screen model is kept whatever LocalDisplay says, since a
    // watcher may look at it at any time (every session but LOCAL).
    int16_t KeepScreenModel = 0;
    // What the game tells the sysop's watchers: the question on the board
    // (0 before the first), the game's count of questions, the score.
    int16_t ProgressQuestion = 0;
    int16_t ProgressQuestions = 0;
    int32_t ProgressScore = 0;
    // Right answers (the bonus included) and wrong ones so far.
    int16_t ProgressRight = 0;
    int16_t ProgressWrong = 0;

    // How the session ended, in the session log's words, and whether that
    // is the door's own end (1) rather than the game's outcome (0).
    std::string SessionEnd;
    int16_t SessionEndFixed = 0;
    int16_t SessionLogged = 0;

    // Time bookkeeping, in minutes.
    int16_t DoorStartMinute = 0;
    int16_t TimeAdjust = 0;
    int16_t MinutesInDoor = 0;
    int16_t TimeLeft = 0;

    // Fixed control texts, set by InitDoor.
    std::string CrLf;
    std::string EscChar;
    std::string SpaceChar;
};

// The program-wide instance.
extern DoorState Door;
