// Stops and slow name lookups: a stop ends the exchanges, pauses and lookups in flight at
// once and records none of them; a lookup slower than the timeout records its link once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/RunController.h"
#include "http/NameLookup.h"
#include "tests/engine/RunFixture.h"
#include "tests/support/DnsServer.h"
#include "tests/support/LoopbackServer.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// "/drip..." answers a long body one byte every 100 ms for as long as the client stays
// (15 s at most); anything else gets 200 at once.
void DripOrAnswer(test::Connection& c, const std::string& request) {
  if (request.find(" /drip") == std::string::npos) {
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    c.Close();
    return;
  }
  c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
  for (int i = 0; i < 150 && c.Send("x"); ++i) c.ReadSome(100);  // returns early once the client is gone
}

// A stop aborts the exchanges in flight and skips the pause, so it ends the run at once
// whatever the servers do; none of the busy URLs is recorded, the finished ones are, and
// the window's events are processed while the workers end.
TEST_F(RunControllerTest, StopAbortsExchangesInFlightAndRecordsNoneOfThem) {
  // "/after-drip" is answered as soon as a drip has ended, that is while the stop is being
  // handled: its worker is busy when the stop is seen and must not be recorded.
  std::atomic<bool> aDripEnded{false};
  test::LoopbackServer server([&aDripEnded](test::Connection& c) {
    const std::string request = c.ReadRequest();
    if (request.empty()) return;
    if (request.find(" /after-drip") != std::string::npos)
      for (int i = 0; i < 1000 && !aDripEnded; ++i) c.SleepMs(20);
    DripOrAnswer(c, request);
    if (request.find(" /drip") != std::string::npos) aDripEnded = true;
  });
  struct Case {
    const char* Name;
    std::vector<std::string> Paths;
    int Threads, DelayMs;
    std::size_t RequestsAtStop;         // F2 once the server has read this many requests
    std::vector<std::string> Recorded;  // urls-200.txt
  } cases[] = {
      // /fast is collected and its slot refilled, then the workers hang on dripping servers
      {"servers that drip", {"/fast", "/drip/1", "/after-drip", "/drip/2", "/drip/3"}, 4, 0, 5, {"/fast"}},
      {"workers in their pause", {"/a", "/b", "/c", "/d"}, 3, 20000, 3, {}},
      // the whole list is out: the stop comes while the last workers are awaited
      {"the last workers awaited", {"/drip/1", "/drip/2"}, 4, 0, 2, {}},
  };
  settings_.Values[5] = "GET";  // a body to drip
  // Cases whose workers were still ending when the window took its next events. A stop
  // whose aborts all land before its own step has ended leaves none to see, which a loaded
  // machine brings about now and then; a controller that waited for the workers inside a
  // step would leave none in every case.
  int casesLiveWhileEnding = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const auto& entry : fs::directory_iterator(dir_.Path()))
      if (entry.path().filename() != "urls.txt") fs::remove(entry.path());
    view_.Log.clear();
    view_.Lowest = view_.Highest = 0;
    std::string list;
    for (const std::string& path : c.Paths) list += server.Url(path) + "\n";
    WriteList(list);
    SetThreads(c.Threads);
    settings_.Values[7] = std::to_string(c.DelayMs);
    const std::size_t requestsBefore = server.Requests().size();

    int stopCalls = 0, pumpsWhileEnding = 0;
    Clock::time_point stopAt;
    view_.OnPump = [&] {
      if (stopCalls == 2) {
        if (view_.BusyPosition() > 0) ++pumpsWhileEnding;
        return;
      }
      if (server.Requests().size() - requestsBefore < c.RequestsAtStop) return;
      stopAt = Clock::now();
      for (; stopCalls < 2; ++stopCalls) {  // F2 twice quickly: one stop
        controller_.RequestStop();
        EXPECT_TRUE(controller_.ProcessingActive);
        EXPECT_EQ(view_.StartStopCaption(), "Stop Processing Links");
        EXPECT_THROW(controller_.Start(settings_), std::logic_error);  // no run inside a run
      }
    };
    const RunEnd end = RunToEnd(controller_, view_, settings_);
    const auto stopTook = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopAt);
    view_.OnPump = nullptr;

    ASSERT_EQ(stopCalls, 2);
    EXPECT_LT(stopTook.count(), 5000) << "the stop waited for the exchanges or pauses in flight";
    if (pumpsWhileEnding > 0) ++casesLiveWhileEnding;
    std::map<std::string, std::vector<std::string>> expected;
    for (const std::string& path : c.Recorded) expected["urls-200.txt"].push_back(server.Url(path));
    EXPECT_EQ(ResultFiles(), expected);
    EXPECT_EQ(server.Requests().size() - requestsBefore, c.RequestsAtStop)
        << "a worker started after the stop";
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Start Processing Links", "Stop Processing Links"}));
    EXPECT_EQ(view_.DoneCount(), static_cast<std::uint64_t>(c.RequestsAtStop))
        << "stopped workers are counted too";
    ExpectIdleAfterRun(c.Threads);
    EXPECT_EQ(end.Kind, RunEndKind::Stopped);
    EXPECT_EQ(end.RecordedCount(), c.Recorded.size());
    // A start asked for soon after is the second press of a double press.
    EXPECT_TRUE(IsRepeatedStop(end, end.EndedAt + std::chrono::milliseconds(499)));
    EXPECT_FALSE(IsRepeatedStop(end, end.EndedAt + kRepeatedStopWindow));
  }

  EXPECT_GT(casesLiveWhileEnding, 0) << "no window events while the workers ended";

  // The command after the run starts a new one.
  settings_.Values[7] = "0";
  WriteList(server.Url("/again") + "\n");
  RunToEnd(controller_, view_, settings_);
  EXPECT_EQ(ResultFiles()["urls-200.txt"], (std::vector<std::string>{server.Url("/again")}));
}

// Threads and descriptors of the process now.
int CountEntries(const char* folder) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
  return count;
}

// Lookups slower than the timeout, on a name server of the test's own: each link is
// recorded once as an error, no lookup outlives its exchange (no thread is started for
// one, no socket stays), and a stop while every slot waits for a name is not held up.
class SlowLookupRunTest : public RunControllerTest {
 protected:
  void SetUp() override {
    RunControllerTest::SetUp();
    SetNameServers(dns_.Address());
  }
  void TearDown() override { SetNameServers(""); }
  // `count` names of their own (nothing cached) on a port nobody is asked on.
  std::vector<std::string> WriteNamedList(const std::string& tag, int count) {
    std::vector<std::string> urls;
    std::string list;
    for (int i = 0; i < count; ++i) {
      urls.push_back("http://" + tag + std::to_string(i) + "." + std::to_string(::getpid()) +
                     ".qm.test:" + std::to_string(test::RefusedPort()) + "/");
      list += urls.back() + "\n";
    }
    WriteList(list);
    std::sort(urls.begin(), urls.end());
    return urls;
  }
  // Every name is answered long after any timeout of these tests (or never).
  test::DnsServer dns_{[](const std::string&) {
    test::DnsServer::Answer answer;
    answer.DelayMs = 60000;
    return answer;
  }};
};

TEST_F(SlowLookupRunTest, EachLinkRecordedOnceAsErrorWithNoThreadOrSocketLeft) {
  constexpr int kLinks = 200;
  const std::vector<std::string> urls = WriteNamedList("slow", kLinks);
  SetThreads(kLinks);
  settings_.Values[3] = "300";
  const int threadsBefore = CountEntries("/proc/self/task");
  const int descriptorsBefore = CountEntries("/proc/self/fd");
  int mostThreads = 0, mostDescriptors = 0;
  view_.OnPump = [&] {
    mostThreads = std::max(mostThreads, CountEntries("/proc/self/task"));
    mostDescriptors = std::max(mostDescriptors, CountEntries("/proc/self/fd"));
  };
  RunToEnd(controller_, view_, settings_);
  view_.OnPump = nullptr;

  EXPECT_EQ(ResultFiles(), (std::map<std::string, std::vector<std::string>>{{"urls-error.txt", urls}}));
  // One lookup a link, none repeated. On a loaded machine a link's timeout can come before
  // its query has gone out, so fewer is no fault.
  int asked = 0;
  for (const std::string& url : urls) {
    const std::string name = url.substr(7, url.rfind(':') - 7);
    EXPECT_LE(dns_.Queries(name), 1) << name;
    asked += dns_.Queries(name);
  }
  EXPECT_EQ(asked, dns_.TotalQueries()) << "every query was for a name of the list";
  EXPECT_GT(asked, 0);
  // The transfer loops (at most four) and nothing for the lookups.
  EXPECT_LE(mostThreads, threadsBefore + 4);
  // A socket for each lookup at most, the loops' own (epoll, wake-up event and libcurl's
  // socket pair: four each) and the list being read.
  const int loopDescriptors = 4 * static_cast<int>(RunController::TransferLoopCount(kLinks));
  constexpr int kListDescriptor = 1;
  EXPECT_LE(mostDescriptors, descriptorsBefore + kLinks + loopDescriptors + kListDescriptor);
  EXPECT_EQ(CountEntries("/proc/self/task"), threadsBefore);
  EXPECT_EQ(CountEntries("/proc/self/fd"), descriptorsBefore) << "a lookup's socket outlived the run";
  ExpectIdleAfterRun(kLinks);
}

TEST_F(SlowLookupRunTest, StopWhileEverySlotWaitsForANameIsPrompt) {
  constexpr int kLinks = 50;
  WriteNamedList("stopped", kLinks);
  SetThreads(kLinks);
  settings_.Values[3] = "30000";
  const int descriptorsBefore = CountEntries("/proc/self/fd");
  Clock::time_point stopAt{};
  view_.OnPump = [&] {
    if (stopAt != Clock::time_point{} || dns_.TotalQueries() < kLinks) return;
    stopAt = Clock::now();
    controller_.RequestStop();  // F2: a stop
  };
  RunToEnd(controller_, view_, settings_);
  view_.OnPump = nullptr;
  ASSERT_NE(stopAt, Clock::time_point{});
  // The lookups would take a minute and the timeout is 30 s: a generous bound still tells.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopAt).count(), 5000);
  EXPECT_TRUE(ResultFiles().empty());
  EXPECT_EQ(CountEntries("/proc/self/fd"), descriptorsBefore) << "a lookup's socket outlived the stop";
  ExpectIdleAfterRun(kLinks);
}

}  // namespace
}  // namespace qm
