#pragma once
// One collected link as a record: its outcome and what the exchange told about it, for a
// view that writes a line per link.
#include <cstdint>
#include <string>

namespace qm {

// What an exchange tells beyond its outcome. A worker keeps it only when the run asks for
// records (WorkerContext::KeepDetails), so the window's links cost nothing more.
struct LinkDetails {
  std::string StatusText;       // the answer's reason phrase
  std::string ErrorText;        // why there is no answer, as the dumps give it; "" with one
  std::string Location;         // the redirect target of a 3xx answer
  std::int64_t ElapsedMs = -1;  // from the exchange's start to its end
};

struct LinkRecord {
  std::string Url;          // as its result file holds it
  std::int32_t Row = 0;     // its line in the list, from 1
  std::string Status;       // decimal status code or "error"
  std::int32_t Worker = 0;  // the worker slot, from 1
  LinkDetails Details;      // empty unless the view asked for records
};

}  // namespace qm
