#include "common/StopSignals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <future>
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

}  // namespace
}  // namespace qm
