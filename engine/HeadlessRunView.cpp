#include "engine/HeadlessRunView.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace qm {

HeadlessRunView::HeadlessRunView(LogSink sink) : sink_(std::move(sink)) {}

void HeadlessRunView::AppendLogLine(const std::string& line) {
  if (sink_) {
    sink_(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void HeadlessRunView::SetBusyPosition(int position) {
  busyPosition_ = std::clamp(position, busyMinimum_, std::max(busyMinimum_, busyMaximum_));
}

void HeadlessRunView::SetBusyRange(int minimum, int maximum) {
  busyMinimum_ = minimum;
  busyMaximum_ = std::max(minimum, maximum);
  SetBusyPosition(busyPosition_);
}

void HeadlessRunView::WakeAfter(std::chrono::milliseconds wait) {
  // Counted from the wait itself, which follows at once: no clock read for the many
  // steps whose wake-up is already there.
  wakeAfter_ = wait;
}

void HeadlessRunView::WaitForWake() {
  const std::chrono::milliseconds wait = std::exchange(wakeAfter_, kNoWait);
  if (wakePending_.load()) {
    wakePending_.store(false);  // once a step while the slots fill: no lock here
    return;
  }
  std::unique_lock lock(wakeMutex_);
  if (wait == kNoWait)
    wakeCv_.wait(lock, [this] { return wakePending_.load(); });
  else
    wakeCv_.wait_for(lock, wait, [this] { return wakePending_.load(); });
  wakePending_.store(false);
}

void HeadlessRunView::WakeUp() {
  {
    std::lock_guard lock(wakeMutex_);
    wakePending_.store(true);
  }
  wakeCv_.notify_one();
}

const RunEnd& RunToEnd(RunController& controller, HeadlessRunView& view, const Settings& settings) {
  controller.Start(settings);
  while (controller.ProcessingActive) {
    view.WaitForWake();
    controller.Step();
  }
  return controller.LastRunEnd();
}

}  // namespace qm
