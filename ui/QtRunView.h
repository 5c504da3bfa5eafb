#pragma once
// The engine's window interface over fMain: log, busy gauge, done count, start/stop
// caption, waiting for GUI events, the failure box that ends the program, and the
// settings grid's repaired values.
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
  void ProcessPendingEvents(int maxWaitMs) override;
  void WakeUp() override;
  void ShowFailureAndExit(const std::string& message) override;
  void ValueRepaired(ParameterRow row, const std::string& value) override;

  // Runs on the GUI thread after each WakeUp (the workers' queued actions).
  std::function<void()> OnWake;
  // Replaceable in tests: the modal box and the process end.
  std::function<void(const std::string&)> ShowFailure;
  std::function<void(int)> ExitProcess;

 private:
  void ShowGauge();

  TfMain& w_;
  ParameterTable& table_;
  QTimer waitTimer_;
  // One queued wake-up at a time: workers post far more often than the GUI thread looks.
  std::atomic<bool> wakePending_{false};
  std::chrono::steady_clock::time_point lastEventPass_{};
  int minimum_ = 0, maximum_ = 100, position_ = 0;
  std::uint64_t doneCount_ = 0;  // as panel 1 shows it
};

}  // namespace qm
