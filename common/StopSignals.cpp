#include "common/StopSignals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

namespace qm {

namespace {

std::atomic<int> gCount{0};
pthread_t gWatcher{};
bool gStderrIsTerminal = false;

// Only a thread that existed before the signals were blocked runs this.
extern "C" void HandToWatcher(int signal) {
  const int savedErrno = errno;
  ::pthread_kill(gWatcher, signal);
  errno = savedErrno;
}

// A handler rather than SIG_IGN: an ignored signal stays ignored in the programs this one
// starts (the window's file manager), a handled one does not.
extern "C" void IgnoreBrokenPipe(int) {}

// Sent to interrupt a waiting system call: its handler does nothing, and it is installed
// without SA_RESTART so that the call fails with EINTR. SIGURG is ignored by default, so a
// stray one ends nothing either.
constexpr int kInterruptSignal = SIGURG;
extern "C" void Interrupted(int) {}
constexpr timespec kInterruptInterval{0, 100'000'000};

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

StopSignals::StopSignals() {
  gStderrIsTerminal = ::isatty(STDERR_FILENO) == 1;
  const sigset_t set = StopSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  watcher_ = std::thread(&StopSignals::Watch, this);
  gWatcher = watcher_.native_handle();
  struct sigaction action {};
  action.sa_handler = HandToWatcher;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &oldInt_);
  sigaction(SIGTERM, &action, &oldTerm_);
  struct sigaction pipeAction {};
  pipeAction.sa_handler = IgnoreBrokenPipe;
  sigemptyset(&pipeAction.sa_mask);
  pipeAction.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &pipeAction, &oldPipe_);
  struct sigaction interruptAction {};
  interruptAction.sa_handler = Interrupted;
  sigemptyset(&interruptAction.sa_mask);
  sigaction(kInterruptSignal, &interruptAction, &oldUrg_);
}

StopSignals::~StopSignals() {
  // The handler goes first: it hands signals on to the watcher, which is about to end.
  sigaction(SIGINT, &oldInt_, nullptr);
  sigaction(SIGTERM, &oldTerm_, nullptr);
  sigaction(SIGPIPE, &oldPipe_, nullptr);
  sigaction(kInterruptSignal, &oldUrg_, nullptr);
  {
    std::lock_guard lock(mutex_);
    quitting_ = true;
    interrupted_.reset();
  }
  ::pthread_kill(watcher_.native_handle(), SIGTERM);
  watcher_.join();
  // Signals stay blocked in every remaining thread from here on: one that comes now is
  // left pending and dies with the process. The next instance (tests make several)
  // starts from none received.
  gCount = 0;
}

int StopSignals::Count() {
  return gCount.load();
}

void StopSignals::SetOnSignal(std::function<void()> onSignal) {
  std::lock_guard lock(mutex_);
  onSignal_ = std::move(onSignal);
}

void StopSignals::InterruptWaitsAfterStop(std::optional<pthread_t> thread) {
  std::lock_guard lock(mutex_);
  interrupted_ = thread;
}

void StopSignals::Watch() {
  const sigset_t set = StopSet();
  for (;;) {
    int signal = 0;
    if (gCount.load() == 0) {
      if (sigwait(&set, &signal) != 0) continue;
    } else {
      // Stopping: until the program has ended, keep its waits from holding the stop up.
      signal = sigtimedwait(&set, nullptr, &kInterruptInterval);
      if (signal < 0) {
        const bool timedOut = errno == EAGAIN;
        std::lock_guard lock(mutex_);
        if (quitting_) return;
        if (timedOut && interrupted_) ::pthread_kill(*interrupted_, kInterruptSignal);
        continue;
      }
    }
    std::lock_guard lock(mutex_);
    if (quitting_) return;
    if (gCount.fetch_add(1) >= 1) {
      // Leaves the shell prompt off the progress line.
      if (gStderrIsTerminal) (void)!::write(STDERR_FILENO, "\n", 1);
      ::_exit(130);
    }
    if (onSignal_) onSignal_();
  }
}

}  // namespace qm
