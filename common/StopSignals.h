#pragma once
// SIGINT and SIGTERM as a request to stop (the batch program) or to close (the window).
// One watcher thread takes them with sigwait and calls back; the program picks the
// request up on its own thread. The second signal ends the process at once with code
// 130: result lines are written and closed one at a time and log lines are flushed one at
// a time, so nothing already written is lost.
//
// While it lives SIGPIPE ends nothing either: a write to a pipe whose reader has gone
// ("| head -1") fails with EPIPE, and the writer goes on without that output.
#include <pthread.h>
#include <signal.h>

#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace qm {

class StopSignals {
 public:
  // Blocks both signals in the calling thread (and so in every thread it starts later)
  // and starts the watcher. Call it before any other thread exists; a thread that
  // already runs with the signals open hands them on to the watcher. One instance per
  // process.
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Number of signals received so far.
  static int Count();

  // Called on the watcher thread after the first signal; replaced or cleared at any time.
  // It must return promptly: the second signal is taken only after it. A signal that
  // came while none was set is not repeated: check Count() after setting.
  void SetOnSignal(std::function<void()> onSignal);

  // After the first signal, the system calls of `thread` that wait (a write into a full
  // pipe whose reader reads no more, a terminal held with Ctrl-S) fail with EINTR, again
  // every 100 ms, so that the stop reaches the program whatever its output waits for.
  // Cleared with nullopt before that thread ends.
  void InterruptWaitsAfterStop(std::optional<pthread_t> thread);

 private:
  void Watch();

  std::mutex mutex_;
  std::function<void()> onSignal_;
  bool quitting_ = false;                 // under mutex_
  std::optional<pthread_t> interrupted_;  // under mutex_
  std::thread watcher_;
  struct sigaction oldInt_ {
  }, oldTerm_{}, oldPipe_{}, oldUrg_{};
};

}  // namespace qm
