#pragma once
// The window as the engine sees it: log, busy gauge, done count, start/stop caption, the
// wake-ups that bring the run's next step onto the GUI thread, and the run's end. All
// calls come on the GUI thread, except WakeUp.
#include <chrono>
#include <cstdint>
#include <string>

#include "engine/LinkRecord.h"
#include "engine/RunEnd.h"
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

  // Thread-safe: the active run has work for its next step. The view calls
  // RunController::Step on the GUI thread soon, from its own event loop; wake-ups that
  // come before that call share it.
  virtual void WakeUp() = 0;
  // The next step is due after `wait` at the latest, even without a WakeUp (the gauge is
  // then due). Replaces the wait asked for before.
  virtual void WakeAfter(std::chrono::milliseconds wait) = 0;

  // A run has begun: its start line is in the log, the clock of its elapsed time runs.
  virtual void RunStarted() {}

  // The run has ended: its loops are joined and no worker is left. After a worker's
  // failure (RunEndKind::WorkerFailed) the view shows end.Message and the program ends.
  virtual void RunEnded(const RunEnd& /*end*/) {}

  // A blank or unreadable value that the run replaced by its default as it began: the
  // window shows the repaired value in its row.
  virtual void ValueRepaired(ParameterRow /*row*/, const std::string& /*value*/) {}

  // A collected outcome has just been appended to its result file. The window shows
  // nothing for it; a console counts the outcomes for its progress line and summary, and
  // may write a record per link.
  virtual void OutcomeRecorded(const LinkRecord& /*record*/, const std::string& /*resultFile*/) {}
};

}  // namespace qm
