#pragma once
void ClrMol(int Row, int Column, int Count, int Back);
