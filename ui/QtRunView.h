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
#include "engine/UrlListReader.h"
#include "settings/MessageTexts.h"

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
  void RunStarted() override;
  void RunEnded(const RunEnd& end) override;
  void ValueRepaired(ParameterRow row, const std::string& value) override;
  // Into the results table, which shows it with the next done count.
  void OutcomeRecorded(const LinkRecord& record, const std::string& resultFile) override;

  // Shows the message in a modal box; when it is closed the program ends with exit code 1.
  void ShowFailureAndExit(const std::string& message);
  // The failure box is up, or was closed and the program is ending.
  bool Failing() const { return failing_; }

  // How far the run is through its list, for the progress panel; none: the panel stays empty.
  std::function<ListBytes()> ListRead;
  // The language the progress panel speaks; none: English.
  const MessageTexts* Texts = nullptr;
  // The progress panel again, in the language now in effect.
  void ShowProgress();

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
  void UpdateProgress();

  using Clock = std::chrono::steady_clock;
  enum class Progress { None, Running, Ended };

  TfMain& w_;
  ParameterTable& table_;
  QTimer waitTimer_;
  // One queued wake-up at a time: workers post far more often than the GUI thread looks.
  std::atomic<bool> wakePending_{false};
  bool failing_ = false;
  int minimum_ = 0, maximum_ = 100, position_ = 0;
  std::uint64_t doneCount_ = 0;  // as panel 1 shows it
  // The progress panel: the share done and the time left of a run, or its time at the end.
  Progress progress_ = Progress::None;
  Clock::time_point startedAt_{};
  Clock::time_point leftAt_{};  // when secondsLeft_ was estimated
  double share_ = 0;
  double secondsLeft_ = -1;  // below 0: not estimated yet
  double elapsed_ = 0;
};

}  // namespace qm
