// Too few file descriptors, at the start of a run or in its middle: no outcome is lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/RunController.h"
#include "tests/engine/RunFixture.h"
#include "tests/support/DescriptorShortage.h"
#include "tests/support/LoopbackServer.h"

namespace qm {
namespace {

// Child side: lowers the open-file soft limit to `room` descriptors above those open now,
// and returns the new limit.
rlim_t LimitOpenFiles(int room) {
  int open = 0;
  for (int fd = 0; fd < 65536; ++fd) open += ::fcntl(fd, F_GETFD) != -1;
  rlimit lim{};
  ::getrlimit(RLIMIT_NOFILE, &lim);
  lim.rlim_cur = static_cast<rlim_t>(open + room);
  if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) EndChild("cannot lower the open-file limit\n");
  return lim.rlim_cur;
}

// Too few descriptors for N slots: the slots the limit cannot serve stay unused, so every
// URL gets its answer and is recorded; with room for no slot at all the run is refused.
// Before, healthy links became "error" or the run ended half done.
TEST_F(RunControllerDeathTest, OpenFileLimitTooLowForTheSlots) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SetThreads(300);
  EXPECT_EXIT(
      {
        test::LoopbackServer server([](test::Connection& c) {
          if (c.ReadRequest().empty()) return;
          c.SleepMs(5);  // answers overlap, so the slots fill up
          c.Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        });
        std::vector<std::string> urls;
        std::string list;
        for (int i = 0; i < 120; ++i) {
          urls.push_back(server.Url("/" + std::to_string(i)));
          list += urls.back() + "\n";
        }
        WriteList(list);
        const std::string limit = std::to_string(LimitOpenFiles(64));
        RunToEnd(controller_, view_, settings_);
        std::string problems;
        std::vector<std::string> recorded = ResultFiles()["urls-200.txt"];
        std::sort(urls.begin(), urls.end());
        if (ResultFiles().size() != 1 || recorded != urls) problems += "not every URL was recorded as 200\n";
        const std::vector<std::string> log = LogMessages();
        if (log.size() != 3 || log[1].rfind("The open-file limit (" + limit + ") allows ", 0) != 0 ||
            log[1].find(" of the 300 worker slots") == std::string::npos)
          problems += "log:\n" + Joined(log);

        view_.Log.clear();
        const std::string low = std::to_string(LimitOpenFiles(10));
        RunToEnd(controller_, view_, settings_);
        if (LogMessages() != std::vector<std::string>{"Start Processing Links",
                                                      "The open-file limit (" + low +
                                                          ") is too low for any of the 300 worker slots",
                                                      "Stop Processing Links"})
          problems += "log:\n" + Joined(LogMessages());
        if (server.Requests().size() != urls.size()) problems += "a refused run sent requests\n";
        EndChild(problems);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

// Child side of DescriptorShortageMidRunLosesNoOutcome: what differs from the expected run.
std::string RunControllerDeathTest::RunOutOfDescriptors() {
  // One held exchange on each transfer loop, so that every loop is made before the
  // shortage; the next link runs on the first loop (slot k runs on loop k % loops).
  const std::size_t loops = RunController::TransferLoopCount(100);
  SetThreads(static_cast<int>(loops + 1));
  test::LoopbackServer server([](test::Connection& c) {
    const std::string request = c.ReadRequest();
    if (request.empty() || (request.find(" /held") != std::string::npos && !c.WaitForRelease())) return;
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    c.Close();
  });
  std::vector<std::string> urls;
  for (std::size_t i = 1; i <= loops; ++i) urls.push_back(server.Url("/held/" + std::to_string(i)));
  for (int i = 1; i <= 6; ++i) urls.push_back(server.Url("/" + std::to_string(i)));
  std::string list;
  for (const std::string& url : urls) list += url + "\n";
  WriteList(list);
  int pumps = 0;
  bool released = false;
  std::unique_ptr<test::DescriptorsTaken> taken;  // for the rest of the run
  view_.OnPump = [&] {
    // The first filling pumps once before each line: before the first unheld one is read,
    // every held exchange is in flight.
    if (++pumps == static_cast<int>(loops) + 1) {
      while (server.Requests().size() < loops) std::this_thread::yield();
      taken = std::make_unique<test::DescriptorsTaken>();
      if (!taken->Ok()) EndChild("cannot lower the open-file limit\n");
    } else if (pumps > static_cast<int>(loops) + 1 && !released && LogMessages().size() == 2) {
      released = true;  // the shortage is logged: the held exchanges may end
      server.Release();
    }
  };
  RunToEnd(controller_, view_, settings_);

  std::string problems;
  std::sort(urls.begin(), urls.end());
  if (const auto files = ResultFiles();
      files.size() != 1 || files.begin()->first != "urls-200.txt" || files.begin()->second != urls)
    for (const auto& [name, lines] : files) problems += name + ":\n" + Joined(lines);
  const std::vector<std::string> log = LogMessages();
  if (log.size() != 3 ||
      log[1] != "Too few file descriptors are left: the run goes on with " + std::to_string(loops) +
                    " worker slots" ||
      log[2] != "Stop Processing Links")
    problems += "log:\n" + Joined(log);
  if (controller_.LastRunEnd().Kind != RunEndKind::Completed) problems += "the run did not complete\n";
  return problems;
}

namespace {

// Descriptors run out after the start, with an exchange in flight on each transfer loop,
// and stay short: the next link cannot have a socket. It waits, sending nothing, until a
// busy worker has released its descriptors, and is tried again then; the run goes on with
// the slots that were running, says so once, and every link is recorded once, as the 200
// the server gives every one. Before, that link was an "error" ("Couldn't connect to
// server"), and earlier still the run ended half done with "Too many open files".
TEST_F(RunControllerDeathTest, DescriptorShortageMidRunLosesNoOutcome) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const test::UbsanGoesOnInChildren ubsan;
  EXPECT_EXIT(EndChild(RunOutOfDescriptors()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qm
