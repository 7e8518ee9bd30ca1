// The number rule of the door's text files (drop files, brimval.cfg): the
// leading number of a text, blanks before it skipped, an optional sign,
// digits and an optional fraction; 0 when there is none; rounded to the
// nearest integer, halves to even. The door and the league tool read
// brimval.cfg by the same rule.
#pragma once
#include <string>

double LeadingNumberOf(const std::string& text);
