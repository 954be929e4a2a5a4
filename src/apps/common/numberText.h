#ifndef VANTREL_APPS_COMMON_NUMBERTEXT_H
#define VANTREL_APPS_COMMON_NUMBERTEXT_H

#include <string>

// The numbers and times the front ends write in their tables, logs and
// progress lines.

// A number of a table: `digits` significant digits, "NA" when not finite,
// and whole numbers of more digits than that in full (never 1.2e+03).
std::string tableNumber(double x, int digits = 6);

// Seconds, to the millisecond ("12.345").
std::string secondsText(double seconds);

// A duration as the progress lines show it: M:SS, or H:MM:SS from an hour.
std::string clockText(double seconds);

#endif
