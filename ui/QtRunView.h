#pragma once
// The engine's window interface over fMain: log, busy gauge, done count, start/stop
// caption, the run's steps brought onto the GUI thread by the event loop, its end, the
// failure box that ends the program, and the settings grid's repaired values.
#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>

#include "engine/RunView.h"

namespace qm {

class TfMain;

class QtRunView final : public QObject, public IRunView {
  Q_OBJECT
 public:
  QtRunView(TfMain& window, ParameterTable& table);

  void AppendLogLine(const std::string& line) override;
  int BusyPosition() const override { return position_; }
  int BusyMaximum() const override { return maximum_; }
  void SetBusyPosition(int position) override;
  void SetBusyRange(int minimum, int maximum) override;
  std::uint64_t DoneCount() const override { return doneCount_; }
  void SetDoneCount(std::uint64_t count) override;
  void SetStartStopCaption(const std::string& caption) override;
  void WakeUp() override;
  void WakeAfter(std::chrono::milliseconds wait) override;
  void RunEnded(const RunEnd& end) override;
  void ValueRepaired(ParameterRow row, const std::string& value) override;
  // Into the results table, which shows it with the next done count.
  void OutcomeRecorded(const LinkRecord& record, const std::string& resultFile) override;

  // Shows the message in a modal box; when it is closed the program ends with exit code 1.
  void ShowFailureAndExit(const std::string& message);
  // The failure box is up, or was closed and the program is ending.
  bool Failing() const { return failing_; }

  // Runs on the GUI thread from the event loop after each WakeUp and when the wait of a
  // WakeAfter is over: the run's next step.
  std::function<void()> OnWake;
  // Replaceable in tests: the modal box and the program's end (by default the event
  // loop's, with that exit code).
  std::function<void(const std::string&)> ShowFailure;
  std::function<void(int)> ExitProcess;

 signals:
  // The run has ended (RunController::LastRunEnd says how), after RunEnded's own work.
  void Ended();

 private:
  void ShowGauge();

  TfMain& w_;
  ParameterTable& table_;
  QTimer waitTimer_;
  // One queued wake-up at a time: workers post far more often than the GUI thread looks.
  std::atomic<bool> wakePending_{false};
  bool failing_ = false;
  int minimum_ = 0, maximum_ = 100, position_ = 0;
  std::uint64_t doneCount_ = 0;  // as panel 1 shows it
};

}  // namespace qm
