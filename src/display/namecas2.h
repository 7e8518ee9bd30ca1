#pragma once
#include <string>
void ProperCase(std::string& Text);
void NameCase(std::string& Name);
