#pragma once
// One collected link as a record: its outcome and where it came from, for a view that
// writes a line per link.
#include <cstdint>
#include <string>

#include "http/LinkOutcome.h"

namespace qm {

struct LinkRecord {
  std::string Url;          // as its result file holds it
  std::int32_t Row = 0;     // its line in the list, from 1
  LinkOutcome Outcome;      // what came of its exchange
  std::int32_t Worker = 0;  // the worker slot, from 1
};

}  // namespace qm
