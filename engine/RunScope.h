#pragma once
// What the batch program changes about a run beyond its parameters: which rows of the
// list it checks, where the result files go, where the list comes from and how long an
// exchange may take in all. The window leaves every field as it is.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/ExchangeOptions.h"

namespace qm {

struct RunScope {
  // Only the rows whose number modulo ShardCount is ShardIndex - 1 are checked, so runs
  // with ShardIndex 1..ShardCount over one list check every row once.
  std::int32_t ShardIndex = 1;
  std::int32_t ShardCount = 1;
  // Rows go to shards by their URL's host instead (HostShard), so one shard checks each
  // host; a line without a host goes by its number.
  bool ShardByHost = false;
  // Only the lines (as written, blanks at both ends dropped) that match a pattern of
  // Include, when there is any, and none of Exclude are checked; the others are left out
  // (RunEnd::LeftOut). UrlFilter's patterns.
  std::vector<std::string> Include, Exclude;
  // The result files go to this folder; "" keeps them beside the list.
  std::string ResultFolder;
  // The result files are named after this name instead of the list's; "" keeps the list's.
  std::string ResultName;
  // The list is read from standard input, not from the file of row 2.
  bool ListFromStandardInput = false;
  // The longest time of one exchange in all, instead of the timeout's default; 0: none.
  std::optional<std::chrono::milliseconds> TotalLimit;
  // How every request asks: its User-Agent, the user's header lines, the proxy, the
  // certificates.
  ExchangeOptions Exchange;
  // Rows a run before this one recorded (a resumed run), by row number: skipped as other
  // shards' rows are, so their links are checked and written once.
  std::vector<bool> DoneRows;
};

// The name standard input's result files take without a ResultName.
inline constexpr const char* kStandardInputName = "stdin";

}  // namespace qm
