#pragma once
// How a run ended, told as a value: the way it ended, why when it was refused or failed,
// the count of each recorded outcome and its result file, and how long it took.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/LinkOutcome.h"

namespace qm {

enum class RunEndKind {
  Completed,  // the list was checked to its end
  Stopped,    // a stop request ended it (the links in flight then are not recorded)
  Refused,    // a wrong run parameter, or no worker slot the open-file limit can serve: nothing sent
  Failed,     // the list could not be read, a result file not written, a worker not started
  // A failure escaped a worker's check (Message: "<class> with message <text>"): the links
  // that had ended are recorded, the others aborted; the program that ran it then ends
  // with that message and exit code 1. Logs neither the message nor the stop line.
  WorkerFailed,
};

struct OutcomeCount {
  std::optional<std::int32_t> StatusCode;  // none: no answer
  std::uint64_t Count = 0;
  std::string ResultFile;  // where its URLs went

  std::string Status() const { return StatusName(StatusCode); }  // "200", "error"
};

// Status codes in numeric order, no answer ("error") after them.
bool OutcomeBefore(std::optional<std::int32_t> a, std::optional<std::int32_t> b);

// "200: 10 -> list-200.txt"
std::string OutcomeLine(const OutcomeCount& outcome);

// Seconds with two decimals: "12.43".
std::string SecondsText(std::chrono::steady_clock::duration elapsed, char decimalMark = '.');

// The recorded outcomes of a run, counted as they come, kept in OutcomeBefore order.
class OutcomeTally {
 public:
  void Add(std::optional<std::int32_t> statusCode, const std::string& resultFile);
  const std::vector<OutcomeCount>& Counts() const { return counts_; }

 private:
  std::vector<OutcomeCount> counts_;  // a handful of statuses: a sorted vector is enough
};

struct RunEnd {
  RunEndKind Kind = RunEndKind::Completed;
  std::string Message;                              // why it was refused or failed
  std::vector<OutcomeCount> Outcomes;               // in OutcomeBefore order
  std::chrono::steady_clock::duration Elapsed{};    // from the start line to the stop line
  std::chrono::steady_clock::time_point EndedAt{};  // when the stop line was written
  std::uint64_t LeftOut = 0;                        // rows RunScope's patterns left out

  bool AnyFailedOutcome() const;
  std::uint64_t RecordedCount() const;
};

// A start asked for this soon after a run that a stop request ended is the second press of
// a quick double press, which stops once.
inline constexpr std::chrono::milliseconds kRepeatedStopWindow{500};
bool IsRepeatedStop(const RunEnd& last, std::chrono::steady_clock::time_point now);

}  // namespace qm
