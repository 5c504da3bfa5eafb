#pragma once
// The validated values of one run, read from its Settings at its start.
#include <chrono>
#include <cstdint>
#include <string>

#include "http/HttpRequests.h"
#include "settings/Settings.h"

namespace qm {

struct RunParameters {
  std::string UrlListFileName;           // row 2, not trimmed
  std::chrono::milliseconds Timeout{0};  // row 3
  std::int32_t ThreadsCount = 0;         // row 4: worker slots, no longer threads
  // row 5, trimmed, in any letter case: HEAD, GET or POST
  SendMethod RequestMethod = SendMethod::Head;
  std::int32_t MaxDownloadSize = 0;    // row 6, bytes
  std::chrono::milliseconds Delay{0};  // row 7: the pause after each request of a worker
  std::string DumpNameTemplate;        // row 8
  bool SaveRequestDump = false;        // row 11 == 1
  bool SaveHeadDump = false;           // row 12 == 1
  bool SaveBodyDump = false;           // row 13 == 1
  // Not a row: the folder of dump names without one of their own ("": the current
  // folder), which the controller sets from its scope.
  std::string DumpFolder;
  // Longest time of one exchange in all (no row): DefaultTotalLimit unless the run's scope
  // sets one; 0: none.
  std::chrono::milliseconds TotalLimit{0};
  // How every request asks (no row): the program's own rules unless the run's scope sets
  // others.
  ExchangeOptions Exchange;
  // Of the checking settings (no row): links of one host reuse the open connections.
  bool KeepConnections = false;
};

// The log's line of a run whose certificates are not checked, once at its start.
inline constexpr const char* kNotVerifiedNotice = "Certificates are not verified (--insecure)";

// A whole exchange may take this many idle timeouts.
inline constexpr int kTimeoutsPerTotalLimit = 6;
// The total limit of a run with this timeout: kTimeoutsPerTotalLimit times it, so that an
// answer within the byte cap at a modest rate is never cut; none without a timeout.
std::chrono::milliseconds DefaultTotalLimit(std::chrono::milliseconds timeout);

struct ValidationResult {
  bool Success = false;
  std::string Message;  // empty on success
};

// Reads rows 2..8 and 11..13 in the fixed order; the first wrong value gives its message.
// A blank or unreadable value read on the way is replaced by its default in `settings`.
// On success `params` holds this run's values; on failure it must not be used. A list read
// from standard input leaves row 2 unread.
ValidationResult ValidateRunParameters(Settings& settings, RunParameters& params,
                                       bool listFromStandardInput = false);

// A dump switch (rows 11 to 13) stored as 1 in a row that the language in effect does
// not show reads as off: one line that says so, or "" when there is none.
std::string HiddenDumpSwitchesNotice(const Settings& settings);

}  // namespace qm
