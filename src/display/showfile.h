// Text and ANSI screen files, page by page or in one piece.
#pragma once
#include <string>
void ShowFile(std::string& FileName, int PauseAtEnd, int Mode);
void ShowFile(const char* FileName, int PauseAtEnd, int Mode);
void PressEnterOrExit();
