// The number rule of the door's text files (drop files, brimval.cfg): the
// leading number of a text, blanks before it skipped, an optional sign,
// digits and an optional fraction; 0 when there is none; rounded to the
// nearest integer, halves to even. The door and the league tool read
// brimval.cfg by the same rule.
#pragma once
#include <string>

double LeadingNumberOf(const std::string& text);

// Rounds to the nearest integer, halves to even, as nearbyint does in the
// default rounding mode; here so that the door needs no maths library.
double RoundHalfEven(double value);
