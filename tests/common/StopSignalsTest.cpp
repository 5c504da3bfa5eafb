#include "common/StopSignals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

namespace qm {
namespace {

constexpr auto kHangBound = std::chrono::seconds(30);

// A thread that ran before the signals were blocked (a library's, a test's) may be the
// one the kernel hands a signal to: it must still reach the watcher, once, and not end
// the process.
TEST(StopSignals, ASignalTakenByAnEarlierThreadReachesTheCallback) {
  std::promise<void> send, sent;
  std::thread earlier;
  {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);  // as in a thread started before any block
    earlier = std::thread([&] {
      send.get_future().wait();
      ::pthread_kill(::pthread_self(), SIGTERM);
      sent.set_value();
    });
  }
  {
    StopSignals signals;
    std::promise<void> called;
    int calls = 0;
    signals.SetOnSignal([&] {
      if (++calls == 1) called.set_value();
    });
    send.set_value();
    sent.get_future().wait();
    ASSERT_EQ(called.get_future().wait_for(kHangBound), std::future_status::ready);
    EXPECT_EQ(StopSignals::Count(), 1);
    signals.SetOnSignal({});
    EXPECT_EQ(calls, 1);
  }
  earlier.join();
  EXPECT_EQ(StopSignals::Count(), 0);  // the next instance starts from none received
}

// The signals a program started from here ignores, as its /proc status gives them.
unsigned long long IgnoredByAChild() {
  std::FILE* child = ::popen("grep '^SigIgn:' /proc/self/status", "r");
  if (!child) return ~0ull;
  char line[128] = {};
  const bool read = std::fgets(line, sizeof line, child) != nullptr;
  ::pclose(child);
  return read ? std::stoull(std::string(line).substr(7), nullptr, 16) : ~0ull;
}

// A reader that has gone ("| head -1") fails the write and ends nothing; programs started
// meanwhile do not inherit that, and the action before comes back afterwards.
TEST(StopSignals, ABrokenPipeFailsTheWriteOnly) {
  struct sigaction before {};
  sigaction(SIGPIPE, nullptr, &before);
  const unsigned long long pipeBit = 1ull << (SIGPIPE - 1);
  {
    StopSignals signals;
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    errno = 0;
    EXPECT_EQ(::write(ends[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(ends[1]);
    EXPECT_EQ(IgnoredByAChild() & pipeBit, 0u);
  }
  struct sigaction after {};
  sigaction(SIGPIPE, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// After a stop, a write that waits for a reader who reads no more fails, so that nothing
// holds the stop up; before the stop the same write just waits.
TEST(StopSignals, AfterAStopAWaitingWriteFails) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  while (::fcntl(ends[1], F_SETFL, O_NONBLOCK) == 0 && ::write(ends[1], "xxxxxxxx", 8) == 8) {
  }
  ASSERT_EQ(errno, EAGAIN);  // full
  ::fcntl(ends[1], F_SETFL, 0);
  {
    StopSignals signals;
    std::promise<pthread_t> started;
    std::promise<int> ended;
    std::thread writer([&] {
      started.set_value(::pthread_self());
      errno = 0;
      const ssize_t n = ::write(ends[1], "y", 1);
      ended.set_value(n < 0 ? errno : 0);
    });
    signals.InterruptWaitsAfterStop(started.get_future().get());
    std::future<int> result = ended.get_future();
    // Without a stop nothing interrupts it (this bound is no timing: any wait shows it).
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    ::kill(::getpid(), SIGTERM);
    ASSERT_EQ(result.wait_for(kHangBound), std::future_status::ready);
    EXPECT_EQ(result.get(), EINTR);
    EXPECT_EQ(StopSignals::Count(), 1);
    signals.InterruptWaitsAfterStop(std::nullopt);
    writer.join();
  }
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
}  // namespace qm
