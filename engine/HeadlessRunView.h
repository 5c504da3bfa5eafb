#pragma once
// The run's window without a window: log lines go to a sink (standard output by
// default), a worker's failure goes to standard error and ends the process with code 1.
// Serves the tests, the benchmark and batch use.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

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

  // Sleeps until WakeUp or the time is up; a wake that came before the call counts.
  void ProcessPendingEvents(int maxWaitMs) override;
  void WakeUp() override;

  [[noreturn]] void ShowFailureAndExit(const std::string& message) override;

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
};

}  // namespace qm
