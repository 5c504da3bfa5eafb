#pragma once
// The fixture of the run tests: a controller driven to its end over a list in a folder of
// its own, the headless view watched, and the helpers of the death tests' children. The
// tests of one suite sit in several files, so these live outside an anonymous namespace:
// a suite must have one fixture class.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "common/ApplicationTitle.h"
#include "engine/HeadlessRunView.h"
#include "engine/RunController.h"
#include "http/HttpLayer.h"
#include "settings/MessageTexts.h"
#include "settings/ParameterTable.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestFiles.h"

namespace qm {

// Answers "/NNN..." with status NNN, "/slow/MS..." after MS milliseconds, else 200.
inline void AnswerByPath(test::Connection& c) {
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
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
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

// Sanitizers reserve far more address space than the limits set below allow.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// Child side of a death test: lets the process have `extra` bytes of address space
// beyond what it holds now.
inline void LimitAddressSpace(std::size_t extra) {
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
[[noreturn]] inline void EndChild(const std::string& problems) {
  std::fputs(problems.c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(problems.empty() ? 0 : 1);
}

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class RunControllerDeathTest : public RunControllerTest {
 protected:
  std::string RunOutOfDescriptors();  // in DescriptorShortageTest.cpp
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

}  // namespace qm
