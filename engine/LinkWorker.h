#pragma once
// The link worker: checks one URL on a thread of its own and keeps the outcome in its
// public fields for the run controller.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/GuiQueue.h"
#include "engine/RunParameters.h"
#include "engine/RunView.h"
#include "http/HttpRequests.h"

namespace qm {

// Process-wide locks of the workers; each is held alone, never nested.
extern std::mutex StartLock;   // a worker's whole start block
extern std::mutex StatusLock;  // the assignment of status_code
extern std::mutex EndLock;     // the end-of-work handler

// What every worker of a run shares: the run's values (read only while workers exist),
// the window and the queue of GUI-thread actions.
struct WorkerContext {
  const RunParameters& Params;
  IRunView& View;
  GuiQueue& Gui;
  std::uint64_t& EndsHandled;  // counted by WorkerTerminated, on the GUI thread
};

class TProcessLinksInThreads {
 public:
  // Starts the thread at once. Throws when the thread cannot be created.
  TProcessLinksInThreads(const WorkerContext& context, std::string url, std::int32_t thread_number,
                         std::int32_t row_number);
  // Asks a running thread to terminate and waits for its end (running queued GUI actions).
  ~TProcessLinksInThreads();
  TProcessLinksInThreads(const TProcessLinksInThreads&) = delete;
  TProcessLinksInThreads& operator=(const TProcessLinksInThreads&) = delete;

  // Outcome record; read by the controller only after WaitFor().
  std::string url;
  std::string status_code;
  bool processed = false;
  std::int32_t thread_number = 0;
  std::string exception_message;
  std::int32_t row_number = 0;

  // True once the body has returned (its end-of-work handler may still be pending).
  bool Finished() const { return finished_.load(std::memory_order_acquire); }
  // GUI thread: waits until the thread has ended, running the actions workers queue
  // meanwhile (and nothing else).
  void WaitFor();
  // GUI thread: the outcome is not wanted any more. Aborts the exchange at once (also one
  // not yet begun) and ends the pause, so the worker finishes promptly.
  void Terminate();
  // The failure that escaped the body, if any; valid after WaitFor().
  std::exception_ptr FatalException() const { return fatalException_; }

 private:
  void ThreadMain();
  void Execute();
  void WorkerStarted();
  void WorkerEnded();
  void WorkerTerminated();
  void ShowFailureAndExit();

  WorkerContext context_;
  std::unique_ptr<HeaderList> RequestHeaders;
  std::unique_ptr<HttpClient> HttpClient_;
  std::atomic<bool> finished_{false};
  std::atomic<bool> ended_{false};
  std::atomic<bool> terminateRequested_{false};
  std::mutex pauseMutex_;  // the pause waits on pauseEnd_ so that Terminate can end it
  std::condition_variable pauseEnd_;
  std::exception_ptr fatalException_;
  std::thread thread_;
};

}  // namespace qm
