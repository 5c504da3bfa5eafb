#include "engine/GuiQueue.h"

#include <utility>

namespace qm {

GuiQueue::GuiQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

GuiQueue::~GuiQueue() { Close(); }

bool GuiQueue::RunAndWait(const std::function<void()>& action) {
  Task task;
  task.action = &action;
  {
    std::unique_lock lock(mutex_);
    if (closed_) return false;
    tasks_.push_back(&task);
    queued_.store(tasks_.size(), std::memory_order_release);
  }
  guiCv_.notify_one();
  if (wake_) wake_();
  std::unique_lock lock(mutex_);
  task.doneCv.wait(lock, [&] { return task.done; });
  if (task.failure) std::rethrow_exception(task.failure);
  return task.action != nullptr;
}

// Runs the front task with the lock released; the lock is held again on return.
bool GuiQueue::RunOne(std::unique_lock<std::mutex>& lock) {
  if (tasks_.empty()) return false;
  Task* task = tasks_.front();
  tasks_.pop_front();
  queued_.store(tasks_.size(), std::memory_order_release);
  lock.unlock();
  std::exception_ptr failure;
  try {
    (*task->action)();
  } catch (...) {
    failure = std::current_exception();
  }
  lock.lock();
  task->failure = failure;
  task->done = true;
  ++actionsRun_;
  // The task lives on the worker's stack: notify while holding the lock, so the worker
  // cannot return and free it before the notification is finished.
  task->doneCv.notify_one();
  return true;
}

int GuiQueue::Drain() {
  // Polled once per slot visit: stay off the lock the workers need while nothing waits.
  // A task pushed just after this check is run by the next call; its push also wakes
  // the GUI thread, so it is never slept over.
  if (queued_.load(std::memory_order_acquire) == 0) return 0;
  std::unique_lock lock(mutex_);
  int count = 0;
  while (RunOne(lock)) ++count;
  return count;
}

void GuiQueue::RunUntil(const std::function<bool()>& done) {
  std::unique_lock lock(mutex_);
  for (;;) {
    while (RunOne(lock)) {
    }
    if (done()) return;
    guiCv_.wait(lock, [&] { return !tasks_.empty() || done(); });
  }
}

void GuiQueue::Notify() {
  { std::lock_guard lock(mutex_); }
  guiCv_.notify_all();
}

std::uint64_t GuiQueue::ActionsRun() {
  std::lock_guard lock(mutex_);
  return actionsRun_;
}

void GuiQueue::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (Task* task : tasks_) {
    task->action = nullptr;
    task->done = true;
    task->doneCv.notify_one();
  }
  tasks_.clear();
  queued_.store(0, std::memory_order_release);
}

void GuiQueue::Reopen() {
  std::lock_guard lock(mutex_);
  closed_ = false;
}

}  // namespace qm
