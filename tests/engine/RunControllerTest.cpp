// A run over a list, end to end: what it reads of the list, the result files it writes, its
// slots and pauses, and how it tells its end.
#include "engine/RunController.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "http/TransportErrors.h"
#include "tests/engine/RunFixture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestFiles.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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

}  // namespace
}  // namespace qm
