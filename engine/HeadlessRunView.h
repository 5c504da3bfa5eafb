#pragma once
// The run's window without a window: log lines go to a sink (standard output by
// default), and the run's steps are driven by a loop of the caller's (RunToEnd, or the
// batch program's own), which sleeps in WaitForWake. Serves the tests, the benchmark and
// batch use.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "engine/RunController.h"
#include "engine/RunView.h"

namespace qm {

class HeadlessRunView : public IRunView {
 public:
  using LogSink = std::function<void(const std::string& line)>;
  explicit HeadlessRunView(LogSink sink = {});

  void AppendLogLine(const std::string& line) override;

  int BusyPosition() const override { return busyPosition_; }
  int BusyMaximum() const override { return busyMaximum_; }
  void SetBusyPosition(int position) override;
  void SetBusyRange(int minimum, int maximum) override;

  std::uint64_t DoneCount() const override { return doneCount_; }
  void SetDoneCount(std::uint64_t count) override { doneCount_ = count; }

  void SetStartStopCaption(const std::string& caption) override { caption_ = caption; }
  const std::string& StartStopCaption() const { return caption_; }

  void WakeUp() override;
  void WakeAfter(std::chrono::milliseconds wait) override;
  // Sleeps until a WakeUp, or for the wait of the last WakeAfter; a wake that came before
  // the call counts. Without a WakeAfter since the last wait, waits for a WakeUp.
  virtual void WaitForWake();

 private:
  LogSink sink_;
  int busyMinimum_ = 0;
  int busyMaximum_ = 100;
  int busyPosition_ = 0;
  std::uint64_t doneCount_ = 0;
  std::string caption_;

  std::mutex wakeMutex_;
  std::condition_variable wakeCv_;
  std::atomic<bool> wakePending_{false};
  std::chrono::milliseconds wakeAfter_ = kNoWait;  // until a WakeUp
  static constexpr std::chrono::milliseconds kNoWait = std::chrono::milliseconds::max();
};

// Carries out one run made from `settings` on this thread, driving the controller with
// `view`, its view, until the run has ended; returns how it ended.
const RunEnd& RunToEnd(RunController& controller, HeadlessRunView& view, const Settings& settings);

}  // namespace qm
