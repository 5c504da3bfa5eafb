#include "engine/GuiQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qm {
namespace {

TEST(GuiQueue, ActionsRunOnTheDrainingThreadAndFailuresReachTheWorker) {
  std::atomic<int> wakes{0};
  GuiQueue queue([&] { ++wakes; });
  const std::thread::id gui = std::this_thread::get_id();
  std::vector<std::thread::id> ranOn;
  bool pushed = false, failureSeen = false;
  std::thread worker([&] {
    pushed = queue.RunAndWait([&] { ranOn.push_back(std::this_thread::get_id()); });
    try {
      queue.RunAndWait([] { throw std::runtime_error("boom"); });
    } catch (const std::runtime_error& e) {
      failureSeen = std::string(e.what()) == "boom";
    }
  });
  std::atomic<bool> workerDone{false};
  std::thread watcher([&] {
    worker.join();
    workerDone = true;
    queue.Notify();
  });
  queue.RunUntil([&] { return workerDone.load(); });
  watcher.join();
  EXPECT_TRUE(pushed);
  EXPECT_TRUE(failureSeen);
  EXPECT_EQ(ranOn, std::vector<std::thread::id>{gui});
  EXPECT_EQ(queue.ActionsRun(), 2u);
  EXPECT_GE(wakes.load(), 2);
}

TEST(GuiQueue, CloseReleasesWaitingWorkersWithoutRunningTheirActions) {
  GuiQueue queue;
  std::atomic<int> released{0};
  bool ran = false;
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i)
    workers.emplace_back([&] {
      if (!queue.RunAndWait([&] { ran = true; })) ++released;
    });
  // Queued or arriving late, every worker must come back with false.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  queue.Close();
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(released.load(), 3);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(queue.RunAndWait([&] { ran = true; }));
  EXPECT_EQ(queue.Drain(), 0);
}

// Many workers each handing over a series of actions while the GUI thread waits for
// them: every action runs once, in its worker's order, and no worker is left waiting.
TEST(GuiQueue, ManyWorkersAreEachReleasedAfterTheirOwnAction) {
  GuiQueue queue;
  constexpr int kWorkers = 64, kRounds = 50;
  std::vector<int> progress(kWorkers, 0);
  std::atomic<int> finished{0}, outOfOrder{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      for (int r = 0; r < kRounds; ++r) {
        queue.RunAndWait([&, w, r] {
          if (progress[w] != r) ++outOfOrder;
          progress[w] = r + 1;
        });
        if (progress[w] != r + 1) ++outOfOrder;  // the action is complete when the wait returns
      }
      ++finished;
      queue.Notify();
    });
  queue.RunUntil([&] { return finished.load() == kWorkers; });
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(outOfOrder.load(), 0);
  EXPECT_EQ(queue.ActionsRun(), static_cast<std::uint64_t>(kWorkers) * kRounds);
  EXPECT_EQ(progress, std::vector<int>(kWorkers, kRounds));
}

}  // namespace
}  // namespace qm
