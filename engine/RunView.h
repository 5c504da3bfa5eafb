#pragma once
// The window as the engine sees it: log, busy gauge, done count, start/stop caption,
// pending events and the failure box. All calls come on the GUI thread, except WakeUp.
#include <cstdint>
#include <string>

#include "engine/LinkRecord.h"
#include "settings/ParameterTable.h"

namespace qm {

class IRunView {
 public:
  virtual ~IRunView() = default;

  // Appends one finished line (already time-stamped) to the log and shows it at once.
  virtual void AppendLogLine(const std::string& line) = 0;

  // Busy gauge `pb`.
  virtual int BusyPosition() const = 0;
  virtual int BusyMaximum() const = 0;
  virtual void SetBusyPosition(int position) = 0;
  virtual void SetBusyRange(int minimum, int maximum) = 0;

  // Status bar panel 1: the number of links done in the current run.
  virtual std::uint64_t DoneCount() const = 0;
  virtual void SetDoneCount(std::uint64_t count) = 0;

  // Caption of miStartProcessLinksList.
  virtual void SetStartStopCaption(const std::string& caption) = 0;

  // Processes pending GUI events. With maxWaitMs > 0 it may block until an event or a
  // WakeUp arrives, but no longer than maxWaitMs; with 0 it returns at once.
  virtual void ProcessPendingEvents(int maxWaitMs) = 0;

  // Thread-safe: ends a ProcessPendingEvents wait early. Called when a worker queues
  // an action for the GUI thread.
  virtual void WakeUp() = 0;

  // Shows the message in a modal box; when it is closed the process ends with exit code 1.
  virtual void ShowFailureAndExit(const std::string& message) = 0;

  // A blank or unreadable value that the run replaced by its default as it began: the
  // window shows the repaired value in its row.
  virtual void ValueRepaired(ParameterRow /*row*/, const std::string& /*value*/) {}

  // A collected outcome has just been appended to its result file. The window shows
  // nothing for it; a console counts the outcomes for its progress line and summary, and
  // may write a record per link.
  virtual void OutcomeRecorded(const LinkRecord& /*record*/, const std::string& /*resultFile*/) {}
};

}  // namespace qm
