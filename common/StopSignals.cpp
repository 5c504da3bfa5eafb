#include "common/StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace qm {

namespace {

constexpr char kSignalByte = 1;
constexpr char kQuitByte = 0;

std::atomic<int> gCount{0};
int gPipe[2] = {-1, -1};
bool gStderrIsTerminal = false;
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free counter");

extern "C" void OnStopSignal(int) {
  const int savedErrno = errno;
  if (gCount.fetch_add(1) >= 1) {
    // Leaves the shell prompt off the progress line.
    if (gStderrIsTerminal) (void)!::write(STDERR_FILENO, "\n", 1);
    ::_exit(130);
  }
  (void)!::write(gPipe[1], &kSignalByte, 1);
  errno = savedErrno;
}

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

StopSignals::StopSignals() {
  if (::pipe2(gPipe, O_CLOEXEC) != 0) throw std::runtime_error("cannot create the signal pipe");
  gStderrIsTerminal = ::isatty(STDERR_FILENO) == 1;
  const sigset_t set = StopSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &oldInt_);
  sigaction(SIGTERM, &action, &oldTerm_);
  watcher_ = std::thread(&StopSignals::Watch, this);
}

StopSignals::~StopSignals() {
  (void)!::write(gPipe[1], &kQuitByte, 1);
  watcher_.join();
  // Signals stay blocked in every remaining thread from here on: one that comes now is
  // left pending and dies with the process. The next instance (tests make several)
  // starts from none received.
  sigaction(SIGINT, &oldInt_, nullptr);
  sigaction(SIGTERM, &oldTerm_, nullptr);
  ::close(gPipe[0]);
  ::close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
  gCount = 0;
}

int StopSignals::Count() {
  return gCount.load();
}

void StopSignals::SetOnSignal(std::function<void()> onSignal) {
  std::lock_guard lock(mutex_);
  onSignal_ = std::move(onSignal);
}

void StopSignals::Watch() {
  const sigset_t set = StopSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  for (;;) {
    char byte = kQuitByte;
    const ssize_t n = ::read(gPipe[0], &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || byte == kQuitByte) break;
    std::lock_guard lock(mutex_);
    if (onSignal_) onSignal_();
  }
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace qm
