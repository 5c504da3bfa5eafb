#pragma once
// Actions that worker threads hand to the GUI thread. A worker pushes an action and
// waits until the GUI thread has run it; the GUI thread runs them whenever it drains
// the queue (between polls and in every wait for a worker). Closing the queue releases
// every waiting worker without running its action.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

namespace qm {

class GuiQueue {
 public:
  // `wake` is called (from the pushing thread) after every push, so that a GUI thread
  // sleeping for events notices the new action.
  explicit GuiQueue(std::function<void()> wake = {});
  ~GuiQueue();
  GuiQueue(const GuiQueue&) = delete;
  GuiQueue& operator=(const GuiQueue&) = delete;

  // Worker side: runs `action` on the GUI thread and waits for it. A failure raised by
  // the action is raised again here. Returns false, without running it, once closed.
  bool RunAndWait(const std::function<void()>& action);

  // GUI side: runs every queued action, including those queued meanwhile. Returns the
  // number run.
  int Drain();

  // GUI side: runs queued actions until `done` holds, sleeping while there is nothing
  // to run. `done` is checked under the queue's lock; whoever makes it true must call
  // Notify() afterwards.
  void RunUntil(const std::function<bool()>& done);

  // Wakes RunUntil so it re-checks its condition.
  void Notify();

  // Number of actions run so far (all ways of draining together).
  std::uint64_t ActionsRun() const { return actionsRun_.load(std::memory_order_acquire); }

  // Releases every waiting worker; later pushes return false at once.
  void Close();
  // Accepts pushes again (for the next run).
  void Reopen();

 private:
  struct Task {
    const std::function<void()>* action;
    std::exception_ptr failure;
    std::atomic<int> done{0};  // set once by whoever completes the task; waited on by the worker
  };
  // Takes the front task and runs it; false when the queue is empty.
  bool RunOne();
  static void Complete(Task& task);

  std::function<void()> wake_;
  std::mutex mutex_;
  std::condition_variable guiCv_;
  std::deque<Task*> tasks_;
  std::atomic<std::size_t> queued_{0};  // tasks_.size(), readable without the lock
  int guiSleepers_ = 0;                 // RunUntil waits on guiCv_; under mutex_
  bool closed_ = false;
  std::atomic<std::uint64_t> actionsRun_{0};
};

}  // namespace qm
