#include "engine/RunController.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/ApplicationTitle.h"
#include "engine/HeadlessRunView.h"
#include "http/HttpLayer.h"
#include "http/NameLookup.h"
#include "http/TransportErrors.h"
#include "settings/MessageTexts.h"
#include "settings/ParameterTable.h"
#include "tests/support/DescriptorShortage.h"
#include "tests/support/DnsServer.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestFiles.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Answers "/NNN..." with status NNN, "/slow/MS..." after MS milliseconds, else 200.
void AnswerByPath(test::Connection& c) {
  const std::string request = c.ReadRequest();
  if (request.empty()) return;
  const std::string target = request.substr(request.find(' ') + 1);
  std::string code = "200";
  for (const char* candidate : {"404", "500", "301"})
    if (target.rfind(std::string("/") + candidate, 0) == 0) code = candidate;
  if (target.rfind("/slow/", 0) == 0) c.SleepMs(std::atoi(target.c_str() + 6));
  c.Send("HTTP/1.1 " + code + " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  c.Close();
}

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

// The headless view, watched: the busy gauge's range of values, log lines, the run's
// end, and a hook run before every step (where a window would deliver F2).
class WatchedView : public HeadlessRunView {
 public:
  WatchedView() : HeadlessRunView([this](const std::string& line) { Log.push_back(line); }) {}
  // Records what the engine asks for, before the gauge would clamp it.
  void SetBusyPosition(int position) override {
    Lowest = std::min(Lowest, position);
    Highest = std::max(Highest, position);
    if (position > BusyMaximum()) OverMaximum = true;
    HeadlessRunView::SetBusyPosition(position);
  }
  void WaitForWake() override {
    HeadlessRunView::WaitForWake();
    if (OnPump) OnPump();
  }
  void RunEnded(const RunEnd& end) override {
    ++Ends;
    if (OnEnd) OnEnd(end);
  }
  // Counts the updates and checks that the count shown never goes back (but to 0 at a start).
  void SetDoneCount(std::uint64_t count) override {
    if (count != 0 && count < DoneCount()) DoneWentBack = true;
    ++DoneUpdates;
    HeadlessRunView::SetDoneCount(count);
  }
  void ValueRepaired(ParameterRow row, const std::string& value) override {
    Repaired.emplace_back(RowNumber(row), value);
  }
  std::vector<std::string> Log;
  std::vector<std::pair<int, std::string>> Repaired;
  int DoneUpdates = 0;
  bool DoneWentBack = false;
  int Lowest = 0, Highest = 0;
  bool OverMaximum = false;
  int Ends = 0;
  std::function<void()> OnPump;
  std::function<void(const RunEnd&)> OnEnd;
};

class RunControllerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitHttpLayer(); }
  void SetUp() override {
    listFile_ = dir_ / "urls.txt";
    texts_.mCurrentLocalization = DefaultEnglishLocalization();
    settings_ = Settings{};
    settings_.Values[2] = listFile_;
    settings_.Values[3] = "3000";
  }
  void WriteList(const std::string& bytes) { test::WriteBytes(listFile_, bytes); }
  void SetThreads(int n) { settings_.Values[4] = std::to_string(n); }

  // Result files of the list's folder: name -> lines (checked to end in CR LF each).
  std::map<std::string, std::vector<std::string>> ResultFiles() {
    std::map<std::string, std::vector<std::string>> files;
    for (const auto& entry : fs::directory_iterator(dir_.Path())) {
      const std::string name = entry.path().filename().string();
      if (name == "urls.txt" || !entry.is_regular_file()) continue;
      const std::string bytes = test::ReadBytes(entry.path());
      std::vector<std::string> lines;
      size_t pos = 0;
      while (pos < bytes.size()) {
        const size_t end = bytes.find("\r\n", pos);
        EXPECT_NE(end, std::string::npos) << name << " has a line without CR LF";
        if (end == std::string::npos) break;
        lines.push_back(bytes.substr(pos, end - pos));
        EXPECT_EQ(lines.back().find('\n'), std::string::npos) << name << " has a bare LF";
        pos = end + 2;
      }
      std::sort(lines.begin(), lines.end());
      files[name] = lines;
    }
    return files;
  }

  // Log messages without their time stamps (whose form is checked here).
  std::vector<std::string> LogMessages() const {
    static const std::regex kStamped(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d: (.*)$)");
    std::vector<std::string> messages;
    for (const std::string& line : view_.Log) {
      std::smatch m;
      EXPECT_TRUE(std::regex_match(line, m, kStamped)) << line;
      messages.push_back(m.size() > 1 ? m[1].str() : line);
    }
    return messages;
  }

  void ExpectIdleAfterRun(int n) {
    EXPECT_FALSE(controller_.ProcessingActive);
    EXPECT_FALSE(controller_.StopRequested);
    EXPECT_EQ(view_.StartStopCaption(), "Start Processing Links");
    EXPECT_EQ(view_.BusyPosition(), 0);
    EXPECT_EQ(view_.BusyMaximum(), n);
    EXPECT_GE(view_.Lowest, 0);
    EXPECT_LE(view_.Highest, n);
    EXPECT_FALSE(view_.OverMaximum);
  }

  test::TempDir dir_;
  std::string listFile_;
  Settings settings_;
  MessageTexts texts_;
  WatchedView view_;
  RunController controller_{texts_, view_, kApplicationTitle};
};

TEST_F(RunControllerTest, MixedListGivesExactResultFiles) {
  test::LoopbackServer server([](test::Connection& c) { AnswerByPath(c); });
  const std::string base = server.Url("");
  const std::string refused = "http://127.0.0.1:" + std::to_string(test::RefusedPort()) + "/x";
  const std::string schemeInCapitals = "HTTP://127.0.0.1:" + std::to_string(server.Port());
  const std::string afterTheEnd = base + "/200/after-the-end\r\n";
  const std::string list = "  " + base + "/200/A  \r\n" +          // row 1
                           "\r\n" +                                // blank
                           " \t \r\n" +                            // blanks only
                           base + "/404/NotHere\r\n" +             //
                           schemeInCapitals + "/500/Boom?Q=Ä\n" +  //
                           refused + "\r\n" +                      //
                           base + "/200/a\r\n" +                   // differs from row 1 in case
                           base + "/301/moved\r\n" +               //
                           "\n\n" +                                //
                           base + "/200/last\r\n" +                //
                           "\x1a" + afterTheEnd;                   // row 12, not read
  const std::map<std::string, std::vector<std::string>> expected = {
      {"urls-200.txt", {base + "/200/A", base + "/200/a", base + "/200/last"}},
      {"urls-301.txt", {base + "/301/moved"}},
      {"urls-404.txt", {base + "/404/NotHere"}},
      {"urls-500.txt", {base + "/500/Boom?Q=Ä"}},
      {"urls-error.txt", {refused}},
  };
  for (int n : {1, 4}) {
    SCOPED_TRACE("N = " + std::to_string(n));
    for (const auto& entry : fs::directory_iterator(dir_.Path()))
      if (entry.path().filename() != "urls.txt") fs::remove(entry.path());
    view_.Log.clear();
    WriteList(list);
    SetThreads(n);

    const RunEnd end = RunToEnd(controller_, view_, settings_);

    EXPECT_EQ(ResultFiles(), expected);
    EXPECT_EQ(LogMessages(),
              (std::vector<std::string>{"Start Processing Links",
                                        "A byte 26 (Ctrl-Z) in line 12 ends the list: the 1 line "
                                        "with text after it (" +
                                            std::to_string(afterTheEnd.size()) + " bytes) was not read",
                                        "Stop Processing Links"}));
    EXPECT_EQ(view_.DoneCount(), 7u);
    ExpectIdleAfterRun(n);
    EXPECT_EQ(end.Kind, RunEndKind::Completed);
    EXPECT_EQ(end.Message, "");
    std::vector<std::string> outcomes;  // in code order, "error" last
    for (const OutcomeCount& o : end.Outcomes) outcomes.push_back(OutcomeLine(o));
    const std::string results = dir_ / "urls-";
    EXPECT_EQ(outcomes, (std::vector<std::string>{
                            "200: 3 -> " + results + "200.txt", "301: 1 -> " + results + "301.txt",
                            "404: 1 -> " + results + "404.txt", "500: 1 -> " + results + "500.txt",
                            "error: 1 -> " + results + "error.txt"}));
    EXPECT_TRUE(end.AnyFailedOutcome());
    EXPECT_FALSE(IsRepeatedStop(end, end.EndedAt));  // a run that ended by itself
  }
  EXPECT_EQ(server.ConnectionCount(), 12u);  // 6 reachable URLs per run, no request after byte 26
}

// Scheme and host are lowered; user info, path and query reach the server and the result
// file as written (a case-sensitive server would answer 404 for a lowered path). The
// fragment stays in the result file but is never sent.
TEST_F(RunControllerTest, UrlKeepsItsCaseOutsideSchemeAndHost) {
  test::LoopbackServer server([](test::Connection& c) { AnswerByPath(c); });
  const std::string port = std::to_string(server.Port());
  struct Case {
    std::string Line;      // as in the list
    std::string Target;    // request target seen by the server
    std::string Header;    // a header line the request must hold
    std::string Recorded;  // line of urls-200.txt
  } cases[] = {
      {"  HTTP://127.0.0.1:" + port + "/Docs/Intro \t", "/Docs/Intro", "Host: 127.0.0.1:" + port,
       "http://127.0.0.1:" + port + "/Docs/Intro"},
      {"Http://LocalHost:" + port + "/Watch?V=dQw4W9&List=AbC", "/Watch?V=dQw4W9&List=AbC",
       "Host: localhost:" + port, "http://localhost:" + port + "/Watch?V=dQw4W9&List=AbC"},
      {"http://User:PassWord@127.0.0.1:" + port + "/Private", "/Private",
       "Authorization: Basic VXNlcjpQYXNzV29yZA==", "http://User:PassWord@127.0.0.1:" + port + "/Private"},
      {"127.0.0.1:" + port + "/No/Scheme", "/No/Scheme", "Host: 127.0.0.1:" + port,
       "127.0.0.1:" + port + "/No/Scheme"},
      {"http://127.0.0.1:" + port + "/Bugs.html#Known", "/Bugs.html", "Host: 127.0.0.1:" + port,
       "http://127.0.0.1:" + port + "/Bugs.html#Known"},
      {"http://127.0.0.1:" + port + "#Top", "/", "Host: 127.0.0.1:" + port,
       "http://127.0.0.1:" + port + "#Top"},
  };
  std::string list, recorded;
  for (const Case& c : cases) {
    list += c.Line + "\r\n";
    recorded += c.Recorded + "\r\n";
  }
  WriteList(list);
  SetThreads(1);  // one at a time: requests and lines in list order

  RunToEnd(controller_, view_, settings_);

  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), std::size(cases));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(cases[i].Line);
    EXPECT_EQ(requests[i].rfind("HEAD " + cases[i].Target + " HTTP/1.1\r\n", 0), 0u) << requests[i];
    EXPECT_NE(requests[i].find("\r\n" + cases[i].Header + "\r\n"), std::string::npos) << requests[i];
  }
  EXPECT_EQ(test::ReadBytes(dir_ / "urls-200.txt"), recorded);
}

// A link that names no host is an error of its own, never sent to some host in its place.
TEST_F(RunControllerTest, UrlWithoutAHostIsAnErrorAndNothingIsSent) {
  test::LoopbackServer server([](test::Connection& c) { AnswerByPath(c); });
  const std::string port = std::to_string(server.Port());
  const std::vector<std::string> hostless = {"http://", "https://", "http:///page.html",
                                             "http://:" + port + "/x"};
  std::string list;
  for (const std::string& url : hostless) list += url + "\n";
  WriteList(list + server.Url("/after") + "\n");
  SetThreads(2);
  const fs::path dumps = dir_ / "dumps";
  fs::create_directory(dumps);
  settings_.Values[8] = (dumps / "%2:s.txt").string();
  settings_.Values[12] = "1";

  RunToEnd(controller_, view_, settings_);

  std::vector<std::string> sorted = hostless;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(ResultFiles(), (std::map<std::string, std::vector<std::string>>{
                               {"urls-error.txt", sorted}, {"urls-200.txt", {server.Url("/after")}}}));
  for (std::size_t row = 1; row <= hostless.size(); ++row)
    EXPECT_EQ(test::ReadBytes(dumps / (std::to_string(row) + ".txt")), std::string(kNoHostErrorText) + "\r\n")
        << hostless[row - 1];
  EXPECT_EQ(server.ConnectionCount(), 1u);
  ExpectIdleAfterRun(2);
}

TEST_F(RunControllerTest, ListsWithoutUrlsAndWrongParametersWriteNoFile) {
  struct Case {
    std::string List;
    int Threads;
    std::vector<std::string> Log;
    RunEndKind Kind;
  } cases[] = {
      {"", 3, {"Start Processing Links", "Stop Processing Links"}, RunEndKind::Completed},
      {"\r\n  \n\t\r\n", 3, {"Start Processing Links", "Stop Processing Links"}, RunEndKind::Completed},
      {"http://127.0.0.1:1/\n",
       0,
       {"Start Processing Links", "Wrong threads count", "Stop Processing Links"},
       RunEndKind::Refused},
  };
  for (const Case& c : cases) {
    view_.Log.clear();
    WriteList(c.List);
    SetThreads(c.Threads);
    const RunEnd end = RunToEnd(controller_, view_, settings_);
    EXPECT_EQ(end.Kind, c.Kind);
    EXPECT_EQ(end.Message, c.Log.size() == 3 ? c.Log[1] : "");
    EXPECT_TRUE(end.Outcomes.empty());
    EXPECT_EQ(LogMessages(), c.Log);
    EXPECT_TRUE(ResultFiles().empty());
    EXPECT_FALSE(controller_.ProcessingActive);
    EXPECT_EQ(view_.StartStopCaption(), "Start Processing Links");
  }

  view_.Log.clear();
  settings_.Values[2] = dir_ / "missing.txt";
  SetThreads(2);
  RunToEnd(controller_, view_, settings_);
  EXPECT_EQ(LogMessages(),
            (std::vector<std::string>{"Start Processing Links",
                                      "File \"" + dir_ / "missing.txt" + "\" not found (looked for in " +
                                          dir_.Path().string() + "/)",
                                      "Stop Processing Links"}));
  EXPECT_TRUE(ResultFiles().empty());
}

// The run reads a copy of its settings: the values it replaced by their defaults are
// told to the view, up to the value that refused the run, and the settings given stay.
TEST_F(RunControllerTest, RepairedValuesAreToldToTheView) {
  WriteList("");
  settings_.Values[3] = "word";
  settings_.Values[5] = " ";
  settings_.Values[7] = "-1";
  settings_.Values[11] = "x";  // read only by a run that gets past the delay
  const Settings given = settings_;
  EXPECT_EQ(RunToEnd(controller_, view_, settings_).Message, "Wrong delay");
  EXPECT_EQ(view_.Repaired, (std::vector<std::pair<int, std::string>>{{3, "5000"}, {5, "HEAD"}}));
  EXPECT_EQ(settings_.Values, given.Values);
}

// Start returns at once, before any line is read; the run goes on in the steps that its
// view's wake-ups bring and tells its end once, whatever steps come after it. A run
// refused at its start has ended, and told so, when Start returns.
TEST_F(RunControllerTest, RunDrivenStepByStepTellsItsEndOnce) {
  test::LoopbackServer server([](test::Connection& c) {
    if (c.ReadRequest().empty() || !c.WaitForRelease()) return;
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    c.Close();
  });
  WriteList(server.Url("/a") + "\n" + server.Url("/b") + "\n" + server.Url("/c") + "\n");
  SetThreads(2);
  std::vector<RunEndKind> ends;
  view_.OnEnd = [&](const RunEnd& end) {
    ends.push_back(end.Kind);
    EXPECT_FALSE(controller_.ProcessingActive);
    EXPECT_EQ(LogMessages().back(), "Stop Processing Links");
  };
  const auto step = [&] {
    view_.WaitForWake();
    controller_.Step();
  };

  controller_.Start(settings_);
  EXPECT_TRUE(controller_.ProcessingActive);
  EXPECT_EQ(LogMessages(), std::vector<std::string>{"Start Processing Links"});
  EXPECT_EQ(view_.BusyPosition(), 0) << "a worker was started before a step";
  while (server.Requests().size() < 2) step();  // both slots' exchanges held
  EXPECT_TRUE(controller_.ProcessingActive);
  EXPECT_TRUE(ends.empty());

  server.Release();
  while (controller_.ProcessingActive) step();
  EXPECT_EQ(ends, std::vector<RunEndKind>{RunEndKind::Completed});
  controller_.Step();  // wake-ups that outlive the run
  controller_.Step();
  EXPECT_EQ(ends.size(), 1u);
  EXPECT_EQ(ResultFiles()["urls-200.txt"].size(), 3u);
  ExpectIdleAfterRun(2);

  SetThreads(0);
  controller_.Start(settings_);
  EXPECT_FALSE(controller_.ProcessingActive);
  EXPECT_EQ(ends, (std::vector<RunEndKind>{RunEndKind::Completed, RunEndKind::Refused}));
  EXPECT_EQ(server.Requests().size(), 3u);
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
    EXPECT_GT(pumpsWhileEnding, 0) << "no window events while the workers ended";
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

// Lists that must not hurt a run: no wait on a FIFO, a list rewritten or replaced under the
// run ends it as failed (naming the file) and no line cut short is taken as a URL, and a
// line of 20 MB is one "URL too long" link recorded as the prefix the reader kept.
TEST_F(RunControllerTest, ListFilesThatMustNotHurtTheRun) {
  test::LoopbackServer server([](test::Connection& c) { AnswerByPath(c); });
  // Lines of 1 KB: the first read (64 KB) holds some sixty of a hundred.
  std::vector<std::string> urls;
  std::string list;
  for (int i = 0; i < 100; ++i) {
    urls.push_back(server.Url("/" + std::to_string(i) + "/" + std::string(1000, 'p')));
    list += urls.back() + "\r\n";
  }
  const std::string huge = server.Url("/") + std::string(20 << 20, 'h');
  const std::string kept = huge.substr(0, kMaxRequestBytes + 1);
  const std::string cut = server.Url("/o");  // what a rewrite has written so far
  const std::string start = "Start Processing Links", stop = "Stop Processing Links";
  const fs::path dumps = dir_.Path() / "dumps";
  struct Case {
    const char* Name;
    std::function<void()> Make;
    std::function<void()> Change;  // once the first request has come
    std::vector<std::string> Log;
    // Every URL recorded is one of these, each once; nothing else is recorded.
    std::map<std::string, std::vector<std::string>> Within;
    std::size_t AtLeast = 0;  // URLs recorded at least
  } cases[] = {
      {"a FIFO",
       [&] { ASSERT_EQ(::mkfifo(listFile_.c_str(), 0600), 0); },
       {},
       {start, "Unable to read file \"" + listFile_ + "\": not a regular file", stop},
       {}},
      {"a folder",
       [&] { fs::create_directory(listFile_); },
       {},
       {start, "Unable to read file \"" + listFile_ + "\": not a regular file", stop},
       {}},
      {"rewritten in place",
       [&] { WriteList(list); },
       [&] { WriteList(cut); },
       {start, "Unable to read file \"" + listFile_ + "\": it shrank while it was read", stop},
       {{"urls-200.txt", urls}},
       1},
      {"replaced",
       [&] { WriteList(list); },
       [&] {
         test::WriteBytes(listFile_ + ".new", cut);
         fs::rename(listFile_ + ".new", listFile_);
       },
       {start, "Unable to read file \"" + listFile_ + "\": it was replaced or removed while it was read",
        stop},
       {{"urls-200.txt", urls}},
       urls.size()},
      {"the last line without its line end",
       [&] { WriteList(urls[0] + "\n" + urls[1]); },
       {},
       {start, stop},
       {{"urls-200.txt", {urls[0], urls[1]}}},
       2},
      {"a 20 MB line before a normal one",
       [&] { WriteList(huge + "\n" + urls[0] + "\n"); },
       {},
       {start, stop},
       {{"urls-error.txt", {kept}}, {"urls-200.txt", {urls[0]}}},
       2},
  };
  SetThreads(1);
  fs::create_directory(dumps);
  settings_.Values[8] = (dumps / "%2:s.txt").string();
  settings_.Values[12] = "1";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const auto& entry : fs::directory_iterator(dir_.Path())) fs::remove_all(entry.path());
    fs::create_directory(dumps);
    view_.Log.clear();
    c.Make();
    const std::size_t requestsBefore = server.Requests().size();
    bool changed = false;
    view_.OnPump = [&] {
      if (c.Change && !changed && server.Requests().size() > requestsBefore) {
        changed = true;
        c.Change();
      }
    };
    RunToEnd(controller_, view_, settings_);
    view_.OnPump = nullptr;

    EXPECT_EQ(LogMessages(), c.Log);
    std::size_t recorded = 0;
    for (const auto& [name, lines] : ResultFiles()) {
      SCOPED_TRACE(name);
      auto within = c.Within.find(name);
      ASSERT_NE(within, c.Within.end()) << "an unexpected result file";
      for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(std::count(within->second.begin(), within->second.end(), lines[i]), 1)
            << "recorded, not a line of the list: " << lines[i].substr(0, 60);
        if (i > 0) {
          EXPECT_NE(lines[i], lines[i - 1]) << "recorded twice";
        }
      }
      recorded += lines.size();
    }
    EXPECT_GE(recorded, c.AtLeast);
    if (c.Within.count("urls-error.txt")) {
      EXPECT_EQ(test::ReadBytes(dumps / "1.txt"), std::string(kUrlTooLongErrorText) + "\r\n");
    }
  }
}

TEST_F(RunControllerTest, UnwritableResultFileEndsTheRunAndKeepsWrittenLines) {
  test::LoopbackServer server([](test::Connection& c) { AnswerByPath(c); });
  fs::create_directory(dir_ / "urls-404.txt");  // a folder where the result file would go
  WriteList(server.Url("/200/a") + "\n" + server.Url("/200/b") + "\n" + server.Url("/404/c") + "\n" +
            server.Url("/200/d") + "\n" + server.Url("/200/e") + "\n");
  SetThreads(1);

  const RunEnd end = RunToEnd(controller_, view_, settings_);

  const std::vector<std::string> log = LogMessages();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "Start Processing Links");
  EXPECT_NE(log[1].find(dir_ / "urls-404.txt"), std::string::npos) << log[1];
  EXPECT_EQ(end.Kind, RunEndKind::Failed);
  EXPECT_EQ(end.Message, log[1]);
  ASSERT_EQ(end.Outcomes.size(), 1u);
  EXPECT_EQ(end.Outcomes[0].Count, 2u);  // what was recorded before the failure
  EXPECT_EQ(log[2], "Stop Processing Links");
  EXPECT_EQ(ResultFiles()["urls-200.txt"],
            (std::vector<std::string>{server.Url("/200/a"), server.Url("/200/b")}));
  ExpectIdleAfterRun(1);
}

// Another user's link where a result file goes is refused before any link is checked, so a
// run never sends its results (or the URLs) to a file of that user's choice; so is a FIFO,
// whose open would hold the run (and every stop) until a reader comes.
TEST_F(RunControllerTest, ResultFileThatCannotBeTakenEndsTheRunBeforeItStarts) {
  test::LoopbackServer server([](test::Connection& c) { AnswerByPath(c); });
  test::TempDir elsewhere;
  const std::string file = dir_ / "urls-404.txt";
  struct Case {
    const char* What;
    std::function<bool()> Make;  // false: cannot be made here
    std::string Reason;
  } cases[] = {
      {"another user's link",
       [&] {
         fs::create_symlink(elsewhere / "target.txt", file);
         return ::lchown(file.c_str(), 65534, 65534) == 0;  // only root can give a link away
       },
       "open file \"" + file + "\": a symbolic link of another user, not followed"},
      {"a FIFO", [&] { return ::mkfifo(file.c_str(), 0600) == 0; },
       "write file \"" + file + "\": not a regular file"},
  };
  WriteList(server.Url("/200/a") + "\n" + server.Url("/404/b") + "\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    view_.Log.clear();
    fs::remove(file);
    if (!c.Make()) {
      std::cout << "skipped: " << c.What << " cannot be made by this user\n";
      continue;
    }

    RunToEnd(controller_, view_, settings_);

    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Start Processing Links", "Unable to " + c.Reason,
                                                       "Stop Processing Links"}));
    EXPECT_TRUE(server.Requests().empty());
  }
  EXPECT_FALSE(fs::exists(elsewhere / "target.txt"));
}

// A FIFO put in place of a result file during the run fails that write at once, as any
// result file that cannot be written, and the lines written before stay.
TEST_F(RunControllerTest, ResultFileBecomingAFifoEndsTheRunWithoutWaiting) {
  test::LoopbackServer server([](test::Connection& c) {
    const std::string request = c.ReadRequest();
    if (request.empty() || (request.find(" /held") != std::string::npos && !c.WaitForRelease())) return;
    c.Send("HTTP/1.1 200 X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    c.Close();
  });
  WriteList(server.Url("/a") + "\n" + server.Url("/held/b") + "\n");
  SetThreads(1);
  const std::string file = dir_ / "urls-200.txt";
  bool replaced = false;
  view_.OnPump = [&] {
    if (replaced || server.Requests().size() < 2) return;
    replaced = true;
    fs::rename(file, dir_ / "urls-200.kept");
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    server.Release();
  };

  const RunEnd end = RunToEnd(controller_, view_, settings_);
  view_.OnPump = nullptr;

  EXPECT_EQ(end.Kind, RunEndKind::Failed);
  EXPECT_EQ(LogMessages(),
            (std::vector<std::string>{"Start Processing Links",
                                      "Unable to write file \"" + file + "\": not a regular file",
                                      "Stop Processing Links"}));
  EXPECT_EQ(test::ReadBytes(dir_ / "urls-200.kept"), server.Url("/a") + "\r\n");
}

// A thousand slots check a list as one slot does: the same lines in the same result files,
// the gauge within 0..N and back at 0, and the gauge and done count shown far less often
// than once a link (at most every 20 ms, plus the first and the last).
TEST_F(RunControllerTest, ThousandSlotsRecordWhatOneSlotRecords) {
  test::LoopbackServer server([](test::Connection& c) { AnswerByPath(c); });
  std::string list;
  constexpr int kUrls = 3000;
  for (int i = 0; i < kUrls; ++i) {
    static const char* kKinds[] = {"/200/", "/404/", "/500/", "/301/"};
    list += server.Url(kKinds[i % 4] + std::to_string(i)) + (i % 7 == 0 ? "\n\n" : "\r\n");
  }
  std::map<std::string, std::vector<std::string>> files[2];
  const int slots[2] = {1, 1000};
  settings_.Values[3] = "30000";  // a thousand server threads start slowly on a loaded machine
  for (int run = 0; run < 2; ++run) {
    const int n = slots[run];
    SCOPED_TRACE("N = " + std::to_string(n));
    for (const auto& entry : fs::directory_iterator(dir_.Path()))
      if (entry.path().filename() != "urls.txt") fs::remove(entry.path());
    view_.Log.clear();
    view_.Lowest = view_.Highest = 0;
    view_.DoneUpdates = 0;
    WriteList(list);
    SetThreads(n);
    const Clock::time_point start = Clock::now();
    RunToEnd(controller_, view_, settings_);
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();

    files[run] = ResultFiles();
    EXPECT_EQ(files[run]["urls-200.txt"].size(), std::size_t{kUrls / 4});
    EXPECT_EQ(view_.DoneCount(), static_cast<std::uint64_t>(kUrls));
    EXPECT_FALSE(view_.DoneWentBack);
    EXPECT_LE(view_.DoneUpdates, 3 + tookMs / 20) << "in " << tookMs << " ms";
    ASSERT_GE(view_.Log.size(), 2u);
    EXPECT_EQ(LogMessages().back(), "Stop Processing Links");
    ExpectIdleAfterRun(view_.BusyMaximum());  // fewer slots when the open-file limit is low
    EXPECT_LE(view_.BusyMaximum(), n);
  }
  EXPECT_EQ(files[0], files[1]);
}

// A worker's pause holds its slot: with a pause of 300 ms and two slots, the third request
// waits for the end of a pause, and four links take two pauses in a row.
TEST_F(RunControllerTest, PauseHoldsTheWorkersSlot) {
  std::mutex mutex;
  std::vector<Clock::time_point> arrivals;
  test::LoopbackServer server([&](test::Connection& c) {
    if (c.ReadRequest().empty()) return;
    {
      std::lock_guard lock(mutex);
      arrivals.push_back(Clock::now());
    }
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    c.Close();
  });
  std::string list;
  for (int i = 0; i < 4; ++i) list += server.Url("/" + std::to_string(i)) + "\n";
  WriteList(list);
  SetThreads(2);
  settings_.Values[7] = "300";
  const Clock::time_point start = Clock::now();
  RunToEnd(controller_, view_, settings_);
  const auto took = Clock::now() - start;

  EXPECT_EQ(ResultFiles()["urls-200.txt"].size(), 4u);
  EXPECT_GE(took, std::chrono::milliseconds(600));
  std::lock_guard lock(mutex);
  ASSERT_EQ(arrivals.size(), 4u);
  std::sort(arrivals.begin(), arrivals.end());
  EXPECT_GE(arrivals[2] - arrivals[0], std::chrono::milliseconds(300)) << "three exchanges at once";
  ExpectIdleAfterRun(2);
}

TEST_F(RunControllerTest, SettingsChangedDuringARunApplyToTheNextRun) {
  test::LoopbackServer server([](test::Connection& c) { AnswerByPath(c); });
  WriteList(server.Url("/200/a") + "\n" + server.Url("/200/b") + "\n" + server.Url("/200/c") + "\n");
  SetThreads(2);
  view_.OnPump = [&] { settings_.Values[5] = "PUT"; };
  RunToEnd(controller_, view_, settings_);
  view_.OnPump = nullptr;
  EXPECT_EQ(ResultFiles()["urls-200.txt"].size(), 3u);
  EXPECT_EQ(controller_.CurrentRunParameters().RequestMethod, SendMethod::Head);

  view_.Log.clear();
  RunToEnd(controller_, view_, settings_);
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Start Processing Links", "Wrong request method",
                                                     "Stop Processing Links"}));
}

// Dump names carry the row (blank lines count), the worker's slot number and the kind;
// only the kinds switched on are written, and the run's method is the one sent.
TEST_F(RunControllerTest, DumpNamesCarryRowAndWorkerNumbersOfEachUrl) {
  test::LoopbackServer server([](test::Connection& c) { AnswerByPath(c); });
  const fs::path dumps = dir_.Path() / "dumps";
  fs::create_directory(dumps);
  WriteList("\n" + server.Url("/200/a") + "\n \r\n" + server.Url("/404/b") + "\r\n" + server.Url("/200/c") +
            "\n");
  SetThreads(3);
  settings_.Values[5] = "post";
  settings_.Values[8] = dumps.string() + "/%2:s-%3:s-%7:s.txt";
  settings_.Values[11] = "1";
  settings_.Values[12] = "0";
  settings_.Values[13] = "1";

  RunToEnd(controller_, view_, settings_);

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dumps)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"2-body-1.txt", "2-request-1.txt", "4-body-2.txt",
                                             "4-request-2.txt", "5-body-3.txt", "5-request-3.txt"}));
  const std::vector<std::string> requests = server.Requests();
  EXPECT_EQ(requests.size(), 3u);
  for (const std::string& request : requests) EXPECT_EQ(request.rfind("POST ", 0), 0u) << request;
  EXPECT_EQ(ResultFiles()["urls-404.txt"], (std::vector<std::string>{server.Url("/404/b")}));
}

// With the default template the three dumps of a link share one name, so its answer dumps
// fall back to generated names; at one worker many exchanges start in the same
// millisecond, and running the list again makes the request dumps fall back too. No dump
// may replace another.
TEST_F(RunControllerTest, GeneratedDumpNamesLoseNoDump) {
  constexpr std::size_t kLinks = 300;
  const std::string refused = "http://127.0.0.1:" + std::to_string(test::RefusedPort()) + "/";
  std::string list;
  for (std::size_t i = 0; i < kLinks; ++i) list += refused + std::to_string(i) + "\n";
  WriteList(list);
  SetThreads(1);
  settings_.Values[5] = "GET";
  for (int row : {11, 12, 13}) settings_.Values[row] = "1";
  const fs::path dumps = dir_.Path() / "dumps";
  fs::create_directory(dumps);
  struct InFolder {
    fs::path Old = fs::current_path();
    explicit InFolder(const fs::path& folder) { fs::current_path(folder); }  // where generated names go
    ~InFolder() { fs::current_path(Old); }
  };
  {
    InFolder inDumps(dumps);
    RunToEnd(controller_, view_, settings_);
    RunToEnd(controller_, view_, settings_);
  }

  std::map<std::string, std::size_t> kinds;
  for (const auto& entry : fs::directory_iterator(dumps)) {
    const std::string name = entry.path().filename().string();
    const std::string bytes = test::ReadBytes(entry.path());
    if (name.find("_Query") != std::string::npos) {
      ++kinds["request, generated"];
    } else if (name.find("_Head_Answer") != std::string::npos) {
      ++kinds["header"];
      EXPECT_EQ(bytes, "Connection refused\r\n") << name;
    } else if (name.find("_Body_Answer") != std::string::npos) {
      ++kinds["body"];
      EXPECT_EQ(bytes, "Connection refused\r\n") << name;
    } else {
      ++kinds["request, row number"];
      EXPECT_EQ(bytes.rfind("GET /", 0), 0u) << name;
    }
  }
  EXPECT_EQ(kinds, (std::map<std::string, std::size_t>{{"request, row number", kLinks},
                                                       {"request, generated", kLinks},
                                                       {"header", 2 * kLinks},
                                                       {"body", 2 * kLinks}}));
  EXPECT_EQ(ResultFiles()["urls-error.txt"].size(), 2 * kLinks);
}

// Sanitizers reserve far more address space than the limits set below allow.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Child side of a death test: lets the process have `extra` bytes of address space
// beyond what it holds now.
void LimitAddressSpace(std::size_t extra) {
  std::size_t pages = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%zu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  const rlim_t limit = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + extra;
  const rlimit lim{limit, limit};
  if (pages == 0 || ::setrlimit(RLIMIT_AS, &lim) != 0) {
    std::fputs("cannot limit the address space\n", stderr);
    std::_Exit(2);
  }
}

// Child side of a death test: exit code 0 when nothing went wrong, else 1 after saying what.
[[noreturn]] void EndChild(const std::string& problems) {
  std::fputs(problems.c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(problems.empty() ? 0 : 1);
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class RunControllerDeathTest : public RunControllerTest {
 protected:
  std::string RunOutOfDescriptors();
  // Child side: runs the one-URL list whose result file already holds `before`, on a disk
  // that takes only a part of the line; tells what differs from a clean end of the run.
  std::string AppendOntoAFullDisk(const std::string& result, const std::string& before) {
    RunToEnd(controller_, view_, settings_);
    std::string problems;
    const std::string after = test::ReadBytes(result);
    if (after != before)
      problems +=
          "the result file changed; it ends in: " + after.substr(after.size() > 40 ? after.size() - 40 : 0) +
          "\n";
    const std::vector<std::string> log = LogMessages();
    if (log.size() != 3 || log[0] != "Start Processing Links" || log[1].find(result) == std::string::npos ||
        log[2] != "Stop Processing Links")
      problems += "log:\n" + Joined(log);
    return problems;
  }
};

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

// A worker's failure ends the run: the workers that had ended by then are recorded, the
// busy ones aborted and not recorded, and the run ends once, as failed with the worker's
// message, with neither that message nor the stop line in the log (the program that ran
// it ends with the message). Made certain by one transfer loop: it runs the failing
// worker and two that end at once (their URLs are too long to send) in the order they
// were started, and a held link started after them on that loop shows that all three
// have ended.
TEST_F(RunControllerTest, WorkerFailureRecordsTheOutcomesThatHadEndedAndEndsTheRun) {
  // Slot k runs on loop k % loops, as the controller shares them out.
  const std::size_t loops = RunController::TransferLoopCount(100);
  const std::size_t slots = 3 * loops + 1;  // slots 0, L, 2L and 3L share the first loop
  const fs::path dumps = dir_.Path() / "dumps";
  fs::create_directories(dumps / "1.txt");  // row 1's request dump fails its worker
  settings_.Values[8] = (dumps / "%2:s.txt").string();
  settings_.Values[11] = "1";
  SetThreads(static_cast<int>(slots));
  test::LoopbackServer server([](test::Connection& c) {
    if (!c.ReadRequest().empty()) c.WaitForRelease();
  });
  const std::string tooLong = server.Url("/") + std::string(kMaxRequestBytes, 'x');
  std::string list;
  for (std::size_t slot = 0; slot < slots; ++slot)
    list +=
        (slot == loops || slot == 2 * loops ? tooLong : server.Url("/held/" + std::to_string(slot))) + "\n";
  WriteList(list + server.Url("/never") + "\n");
  const std::size_t held = slots - 3;
  int pumps = 0;
  view_.OnPump = [&] {
    // Once the first filling (a step for each line) has started every worker.
    if (++pumps == static_cast<int>(slots) + 1)
      while (server.Requests().size() < held) std::this_thread::yield();
  };

  const RunEnd end = RunToEnd(controller_, view_, settings_);
  server.Release();

  EXPECT_EQ(end.Kind, RunEndKind::WorkerFailed);
  EXPECT_EQ(end.Message.rfind("FileError with message", 0), 0u) << end.Message;
  EXPECT_EQ(view_.Ends, 1);
  const auto files = ResultFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.begin()->first, "urls-error.txt");
  EXPECT_EQ(files.begin()->second.size(), 2u);
  EXPECT_EQ(end.RecordedCount(), 2u);
  EXPECT_EQ(server.Requests().size(), held) << "a link was started after the failure";
  EXPECT_EQ(LogMessages(), std::vector<std::string>{"Start Processing Links"});
  EXPECT_EQ(view_.DoneCount(), static_cast<std::uint64_t>(slots)) << "the aborted workers are counted too";
  ExpectIdleAfterRun(static_cast<int>(slots));
}

// A worker's failure ends the program with exit code 1 while the other workers were deep
// inside the TLS library: the run has ended with their loops joined, so the program ends
// as any other, exit handlers and static destructors included.
TEST_F(RunControllerDeathTest, WorkerFailureLetsTheProgramExitWithTlsExchangesInFlight) {
  if (!TlsAvailable()) GTEST_SKIP() << "no TLS in the HTTP library";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SetThreads(16);
  const fs::path dumps = dir_.Path() / "dumps";
  fs::create_directories(dumps / "10.txt");
  settings_.Values[8] = (dumps / "%2:s.txt").string();
  settings_.Values[11] = "1";
  for (int run = 0; run < 8; ++run)  // an exit with workers in flight crashed about one time in three
    EXPECT_EXIT(
        {
          RunEndKind kind;
          {
            // Every TLS handshake meets a plain-text answer and fails at once, so new ones
            // start all the time; row 10's request dump path is a folder, which fails its
            // worker. The server's own threads end before the exit, the run's have.
            test::LoopbackServer server([](test::Connection& c) {
              c.Send("HTTP/1.1 200 OK\r\n\r\n");
              c.Close();
            });
            std::string list;
            for (int i = 0; i < 100; ++i)
              list += "https://127.0.0.1:" + std::to_string(server.Port()) + "/\n";
            WriteList(list);
            const RunEnd& end = RunToEnd(controller_, view_, settings_);
            kind = end.Kind;
            std::fputs(end.Message.c_str(), stderr);
          }
          std::exit(kind == RunEndKind::WorkerFailed ? 1 : 3);
        },
        ::testing::ExitedWithCode(1), "FileError with message");
}

// A line the disk takes only in part is taken back, so the next run's first URL cannot
// merge with it, and the run ends with the write error. Here the file size limit stands
// in for the full disk.
TEST_F(RunControllerDeathTest, LineCutShortByTheFileSizeLimitIsTakenBack) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WriteList("http://127.0.0.1:" + std::to_string(test::RefusedPort()) + "/a-link-longer-than-ten-bytes\n");
  SetThreads(1);
  const std::string result = dir_ / "urls-error.txt";
  const std::string before = "http://earlier.invalid/run\r\n";
  test::WriteBytes(result, before);
  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
        rlimit lim{};
        ::getrlimit(RLIMIT_FSIZE, &lim);
        lim.rlim_cur = before.size() + 10;
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) EndChild("cannot limit the file size\n");
        EndChild(AppendOntoAFullDisk(result, before));
      },
      ::testing::ExitedWithCode(0), "");
}

// The same on a real full disk: a small tmpfs, mounted in a mount namespace of the test's
// own child process.
TEST_F(RunControllerDeathTest, LineCutShortByAFullDiskIsTakenBack) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "mounting a small tmpfs needs root; the file size limit test stands in";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr int kCannotMount = 77;
  const fs::path disk = dir_.Path() / "disk";
  fs::create_directory(disk);
  bool cannotMount = false;
  EXPECT_EXIT(
      {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
          std::_Exit(kCannotMount);
        settings_.Values[2] = (disk / "urls.txt").string();
        test::WriteBytes(disk / "urls.txt", "http://127.0.0.1:" + std::to_string(test::RefusedPort()) +
                                                "/a-link-longer-than-ten-bytes\n");
        SetThreads(1);
        // The result file's last page has room for 10 more bytes; then the disk is filled.
        const std::string result = (disk / "urls-error.txt").string();
        const std::string before = std::string(4096 - 10 - 2, 'x') + "\r\n";
        test::WriteBytes(result, before);
        const int filler = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
        const std::string block(4096, 'f');
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        ::close(filler);
        EndChild(AppendOntoAFullDisk(result, before));
      },
      [&](int status) {
        cannotMount = WIFEXITED(status) && WEXITSTATUS(status) == kCannotMount;
        return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || cannotMount);
      },
      "");
  if (cannotMount) GTEST_SKIP() << "no right to mount a tmpfs here; the file size limit test stands in";
}

// A thread count typed wrong by orders of magnitude: the slots are made as they are
// filled, so a one-line list runs in a few megabytes.
TEST_F(RunControllerDeathTest, HugeThreadCountWithAShortListRunsInBoundedMemory) {
  if (kSanitized) GTEST_SKIP() << "address-space limits do not work under sanitizers";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string url = "http://127.0.0.1:" + std::to_string(test::RefusedPort()) + "/only";
  WriteList(url + "\n");
  for (const char* threads : {"2147483647", "200000000"}) {
    SCOPED_TRACE(threads);
    settings_.Values[4] = threads;
    EXPECT_EXIT(
        {
          LimitAddressSpace(std::size_t{256} << 20);
          RunToEnd(controller_, view_, settings_);
          std::string problems;
          if (test::ReadBytes(dir_ / "urls-error.txt") != url + "\r\n")
            problems += "the URL was not recorded\n";
          // Between start and stop at most the line on slots beyond the open-file limit.
          const std::vector<std::string> log = LogMessages();
          if (log.size() < 2 || log.size() > 3 || log.front() != "Start Processing Links" ||
              log.back() != "Stop Processing Links" ||
              (log.size() == 3 && log[1].find("open-file limit") == std::string::npos))
            problems += "log:\n" + Joined(log);
          EndChild(problems);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// A thread the platform refuses (here: no address space left for a transfer loop's stack)
// ends the run with the failure's message, and no URL is recorded.
TEST_F(RunControllerDeathTest, RefusedThreadEndsTheRunWithItsMessage) {
  if (kSanitized) GTEST_SKIP() << "address-space limits do not work under sanitizers";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Connections wait in the backlog of a port nobody accepts on: every worker stays
        // busy, and no server thread competes for the address space.
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), length) != 0 ||
            ::listen(listener, 1024) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
          EndChild("cannot listen\n");
        std::string list;
        for (int i = 0; i < 200; ++i)
          list += "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/" + std::to_string(i) + "\n";
        WriteList(list);
        SetThreads(200);
        LimitAddressSpace(std::size_t{4} << 20);  // less than one thread stack of 8 MB
        RunToEnd(controller_, view_, settings_);
        const std::vector<std::string> log = LogMessages();
        std::string problems;
        if (log.size() != 3 || log.front() != "Start Processing Links" ||
            log.back() != "Stop Processing Links" || log[1].empty())
          problems += "log:\n" + Joined(log);
        if (!ResultFiles().empty()) problems += "a busy URL was recorded\n";
        EndChild(problems);
      },
      ::testing::ExitedWithCode(0), "");
}

// A template that cannot be applied fails the first worker: the run ends with its message.
TEST_F(RunControllerTest, BadDumpTemplateEndsTheRunAsAWorkerFailure) {
  WriteList("http://127.0.0.1:" + std::to_string(test::RefusedPort()) + "/\n");
  SetThreads(1);
  settings_.Values[8] = "%8:s.txt";
  const RunEnd end = RunToEnd(controller_, view_, settings_);
  EXPECT_EQ(end.Kind, RunEndKind::WorkerFailed);
  EXPECT_EQ(end.Message.rfind("FormatError with message", 0), 0u) << end.Message;
  EXPECT_TRUE(ResultFiles().empty());
  EXPECT_EQ(LogMessages(), std::vector<std::string>{"Start Processing Links"});
  ExpectIdleAfterRun(1);
}

}  // namespace
}  // namespace qm
