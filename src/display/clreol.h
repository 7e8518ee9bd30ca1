#pragma once
void ClrEol(int Row, int Column, int Back);
