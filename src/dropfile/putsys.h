// Drop-file writers: each rewrites the file named by Door.DropFilePath
// (atomically) from Caller and Door.TimeLeft.
#pragma once

void WriteDoorSys();
void WritePcboardSys();
void WriteUsersSys();
void WriteDorinfo();
void WriteCallInfo();
void WriteSfDoors();
void WriteTribbsSys();
void WriteUserInfo();
