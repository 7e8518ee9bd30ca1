// Waiting, file tests, direct local-screen routines, the OS version.
#pragma once
#include <cstdint>
#include <string>

void Pause(int Seconds);
int FileExists(const std::string& Name);
int FileMissing(const std::string& Name);
void LocalBackspace(int& Row, int& Column);
void MakeAttribute(int Fore, int Back, int& Attribute);
void SplitAttribute(int& Fore, int& Back, int Attribute);
void BlockText(const std::string& Text, const std::string& FillChar, int Row, int Column,
               int Attribute);
void CopyTextScreen(uint16_t* Buffer, int Page, int Fast);
void DosVersion(int& Major, int& Minor);
