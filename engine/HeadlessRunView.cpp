#include "engine/HeadlessRunView.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

void HeadlessRunView::ProcessPendingEvents(int maxWaitMs) {
  if (maxWaitMs <= 0 || wakePending_.load()) {
    wakePending_.store(false);  // called once per slot while they fill: no lock here
    return;
  }
  std::unique_lock lock(wakeMutex_);
  wakeCv_.wait_for(lock, std::chrono::milliseconds(maxWaitMs), [this] { return wakePending_.load(); });
  wakePending_.store(false);
}

void HeadlessRunView::WakeUp() {
  {
    std::lock_guard lock(wakeMutex_);
    wakePending_.store(true);
  }
  wakeCv_.notify_one();
}

void HeadlessRunView::ShowFailureAndExit(const std::string& message) {
  std::fflush(stdout);
  std::fputs(message.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  // Other workers may be inside the HTTP or TLS library: the exit handlers and static
  // destructors a normal exit runs would pull their state away under them. Result files
  // are closed after every line, so nothing is lost by skipping them.
  std::_Exit(1);
}

}  // namespace qm
