#include "engine/GuiQueue.h"

#include <thread>
#include <utility>

namespace qm {

GuiQueue::GuiQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

GuiQueue::~GuiQueue() { Close(); }

void GuiQueue::Complete(Task& task) {
  // The task lives on the worker's stack and may be gone as soon as `done` is seen;
  // the notification only touches the address itself, which the kernel tolerates.
  task.done.store(1, std::memory_order_release);
  task.done.notify_one();
}

bool GuiQueue::RunAndWait(const std::function<void()>& action) {
  Task task;
  task.action = &action;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    tasks_.push_back(&task);
    queued_.store(tasks_.size(), std::memory_order_release);
    if (guiSleepers_ > 0) guiCv_.notify_one();
  }
  if (wake_) wake_();
  // Its own futex word: waking this worker disturbs no other and takes no shared lock.
  // The action usually takes microseconds: one yield first often spares a sleep.
  if (task.done.load(std::memory_order_acquire) == 0) std::this_thread::yield();
  while (task.done.load(std::memory_order_acquire) == 0) task.done.wait(0, std::memory_order_acquire);
  if (task.failure) std::rethrow_exception(task.failure);
  return task.action != nullptr;
}

bool GuiQueue::RunOne() {
  Task* task;
  {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) return false;
    task = tasks_.front();
    tasks_.pop_front();
    queued_.store(tasks_.size(), std::memory_order_release);
  }
  try {
    (*task->action)();
  } catch (...) {
    task->failure = std::current_exception();
  }
  actionsRun_.fetch_add(1, std::memory_order_acq_rel);
  Complete(*task);
  return true;
}

int GuiQueue::Drain() {
  // Polled once per slot visit: stay off the lock the workers need while nothing waits.
  // A task pushed just after this check is run by the next call; its push also wakes
  // the GUI thread, so it is never slept over.
  if (queued_.load(std::memory_order_acquire) == 0) return 0;
  int count = 0;
  while (RunOne()) ++count;
  return count;
}

void GuiQueue::RunUntil(const std::function<bool()>& done) {
  for (;;) {
    while (RunOne()) {
    }
    if (done()) return;
    std::this_thread::yield();  // the worker is usually one step from done: spare a sleep
    if (queued_.load(std::memory_order_acquire) != 0 || done()) continue;
    std::unique_lock lock(mutex_);
    ++guiSleepers_;
    while (tasks_.empty() && !done()) guiCv_.wait(lock);
    --guiSleepers_;
  }
}

void GuiQueue::Notify() {
  // Whoever made the condition true did so before taking the lock: a RunUntil that
  // checks it later sees it, one already asleep is counted and woken.
  std::lock_guard lock(mutex_);
  if (guiSleepers_ > 0) guiCv_.notify_all();
}

void GuiQueue::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (Task* task : tasks_) {
    task->action = nullptr;
    Complete(*task);
  }
  tasks_.clear();
  queued_.store(0, std::memory_order_release);
}

void GuiQueue::Reopen() {
  std::lock_guard lock(mutex_);
  closed_ = false;
}

}  // namespace qm
