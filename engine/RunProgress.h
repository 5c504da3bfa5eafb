#pragma once
// How far a run is through its list and how long the rest takes at its speed so far: the
// batch program's progress line and the window's progress panel show the same figures.
#include <string>

#include "engine/UrlListReader.h"

namespace qm {

struct RunProgress {
  bool ShareKnown = false;  // the list's size is known: a file, not standard input
  double Share = 0;         // of the list's links, the share done, 0 to 1
  bool LeftKnown = false;   // links are done: there is a speed to go by
  double SecondsLeft = 0;
};

// After `seconds` with `done` links done, `busy` in flight and `list` read so far.
RunProgress EstimateProgress(long long done, int busy, double seconds, ListBytes list);

// The share as a percentage with one decimal, without the sign: "12.5".
std::string ShareText(double share, char decimalMark = '.');

// How a duration is written in its largest unit and the next: each "{}" a count, the
// second of two with two digits.
struct DurationUnits {
  const char* Seconds = "{}s";
  const char* Minutes = "{}m{}s";
  const char* Hours = "{}h{}m";
};

// Rounded up to the second: "42s", "3m12s", "2h05m".
std::string DurationText(double seconds, const DurationUnits& units = {});

}  // namespace qm
