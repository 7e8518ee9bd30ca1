// Drop-file readers: each opens the file named by Door.DropFilePath, fills
// Caller, sets DropFileKind, and closes the file.
#pragma once
#include <cstdint>
#include <string>

void ReadDoorSys();
void ReadPcboardSys();
void ReadUsersSys();
void ReadPcboardDat();
void ReadDorinfo();
void ReadCallInfo();
void ReadSfDoors();
void ReadGtUser();
void ReadTribbsSys();
void ReadUserInfo();
void ReadDoor32Sys();
void ReadBbsDevDrp();

// Returns when the file can be opened; otherwise shows "Error reading System
// File!!", waits, and ends through DoorError(53, tag).
void CheckDropFile(const std::string& Path, int16_t Tag);
// CheckDropFile and the read in one: the whole file, read as
// files::ReadAll(Path, ReadPlace) reads it.
std::string ReadDropFile(const std::string& Path, int16_t Tag, int16_t ReadPlace);
