// quillmark-check as a user runs it: the real executable, copied into a folder of its
// own (its profile sits beside it), against loopback servers.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/ApplicationTitle.h"
#include "common/Version.h"
#include "engine/HeadlessRunView.h"
#include "engine/RunController.h"
#include "http/HttpLayer.h"
#include "settings/Localizer.h"
#include "settings/MessageTexts.h"
#include "settings/Settings.h"
#include "tests/cli/ChildProcess.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestFiles.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Files = std::map<std::string, std::vector<std::string>>;

// Only catches a hang; every wait ends on its event long before.
constexpr milliseconds kHang(60000);
// A stop must end the run long before the exchanges in flight would time out (20 s).
constexpr milliseconds kStopBound(5000);
constexpr const char* kStopTimeoutMs = "20000";

// Answers "/NNN..." with status NNN, else 200; "/hang..." never answers; "/held..."
// answers 200 once the gate is opened (the server released); "/slow/MS..." after MS
// milliseconds; "/trickle/N..." after N header lines, one every 100 ms. Counts the
// requests it has read, so tests can wait for them.
class TestServer {
 public:
  TestServer() : server_([this](test::Connection& c) { Serve(c); }) {}

  std::string Url(const std::string& path) const { return server_.Url(path); }
  std::uint16_t Port() const { return server_.Port(); }
  std::vector<std::string> Requests() const { return server_.Requests(); }
  // When each request was read, in arrival order.
  std::vector<std::chrono::steady_clock::time_point> Arrivals() {
    std::lock_guard lock(mutex_);
    return arrivals_;
  }

  bool WaitForRequests(std::size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kHang, [&] { return requests_ >= n; });
  }
  void OpenGate() { server_.Release(); }

 private:
  void Serve(test::Connection& c) {
    const std::string request = c.ReadRequest();
    if (request.empty()) return;
    {
      std::lock_guard lock(mutex_);
      ++requests_;
      arrivals_.push_back(std::chrono::steady_clock::now());
      changed_.notify_all();
    }
    const std::string target = request.substr(request.find(' ') + 1);
    if (target.rfind("/hang", 0) == 0) {
      c.SleepMs(600000);  // returns when the server ends
      return;
    }
    if (target.rfind("/held", 0) == 0 && !c.WaitForRelease()) return;
    if (target.rfind("/slow/", 0) == 0) c.SleepMs(std::atoi(target.c_str() + 6));
    if (target.rfind("/trickle/", 0) == 0) {
      if (!c.Send("HTTP/1.1 200 X\r\n")) return;
      for (int n = std::atoi(target.c_str() + 9); n > 0; --n) {
        c.SleepMs(100);
        if (!c.Send("X-Slow: 1\r\n")) return;
      }
      c.Send("Content-Length: 0\r\n\r\n");
      c.Close();
      return;
    }
    std::string code = "200";
    for (const char* candidate : {"301", "404", "500"})
      if (target.rfind(std::string("/") + candidate, 0) == 0) code = candidate;
    const std::string location = code == "301" ? "Location: http://moved.test/here\r\n" : "";
    c.Send("HTTP/1.1 " + code + " X\r\n" + location + "Content-Length: 0\r\nConnection: close\r\n\r\n");
    c.Close();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t requests_ = 0;
  std::vector<std::chrono::steady_clock::time_point> arrivals_;
  test::LoopbackServer server_;  // last: ends first
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A profile of the window holding these values, row 0 first.
std::string ProfileText(const std::vector<std::string>& values) {
  std::string text =
      "[TApplication.fMain]\r\nfMain_Height=200\r\nfMain_Visible=1\r\n\r\n"
      "[TApplication.FormSettings]\r\nSGColumnWidth1=100\r\nParameterCount=" +
      std::to_string(values.size()) + "\r\n";
  for (std::size_t k = 0; k < values.size(); ++k)
    text += "ParameterItem" + std::to_string(k + 1) + "=" + values[k] + "\r\n";
  return text;
}

// The default values with some rows replaced.
std::vector<std::string> Values(const std::map<int, std::string>& rows, std::size_t count = 8) {
  std::vector<std::string> values(DefaultParameterValues().begin(), DefaultParameterValues().begin() + count);
  for (const auto& [row, value] : rows) values[static_cast<std::size_t>(row)] = value;
  return values;
}

// A language text of 75 lines that shows all 14 rows (section 4 gives up six captions for
// the six further labels), with other start and stop messages when given.
std::vector<std::string> LanguageWithAllRows(const std::vector<std::string>& base,
                                             const std::string& start = "", const std::string& stop = "") {
  std::vector<std::string> messages = LanguageSection(base, 1);
  if (!start.empty()) messages[5] = start;
  if (!stop.empty()) messages[6] = stop;
  std::vector<std::string> labels = LanguageSection(base, 2);
  for (int row = 8; row <= 13; ++row) labels.push_back("row " + std::to_string(row));
  std::vector<std::string> settingsCaptions = LanguageSection(base, 4);
  settingsCaptions.resize(settingsCaptions.size() - 6);
  std::vector<std::string> text{LanguageSeparator};
  for (const auto& section :
       {messages, labels, LanguageSection(base, 3), settingsCaptions, LanguageSection(base, 5)}) {
    text.insert(text.end(), section.begin(), section.end());
    text.push_back(LanguageSeparator);
  }
  return text;
}

// Messages of the log lines, their time stamps checked.
std::vector<std::string> LogMessages(const std::string& out) {
  static const std::regex stamped(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d: (.*)$)");
  std::vector<std::string> messages;
  for (const std::string& line : test::TextLines(out)) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(line, m, stamped)) << line;
    messages.push_back(m.size() > 1 ? m[1].str() : line);
  }
  return messages;
}

const std::vector<std::string> kStartStop = {"Start Processing Links", "Stop Processing Links"};

class CheckProgramTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitHttpLayer(); }
  void SetUp() override {
    fs::copy_file(QM_CHECK_PROGRAM, program_);
    fs::create_directory(work_);
  }

  // The folder's result files: name -> lines in sorted order, each checked to end in CR LF.
  static Files ResultFiles(const fs::path& folder, const std::string& listName = "urls.txt") {
    Files files;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name == listName || !entry.is_regular_file()) continue;
      const std::string bytes = test::ReadBytes(entry.path());
      EXPECT_TRUE(bytes.empty() || (bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\r\n")) << name;
      std::vector<std::string> lines = test::TextLines(bytes);
      std::sort(lines.begin(), lines.end());
      files[name] = lines;
    }
    return files;
  }

  test::ChildProcess::Options Command(std::vector<std::string> arguments,
                                      bool stderrOnTerminal = false) const {
    arguments.insert(arguments.begin(), program_);
    // A config folder of the test's own: nothing reaches the user's.
    return {arguments,   work_.string(), stderrOnTerminal, 0, {"XDG_CONFIG_HOME=" + dir_ / "config"},
            std::nullopt};
  }
  void WriteProfile(const std::string& name, const std::vector<std::string>& values) const {
    test::WriteBytes(dir_.Path() / name, ProfileText(values));
  }

  test::TempDir dir_;  // the program's own folder
  std::string program_ = dir_ / "quillmark-check";
  fs::path work_ = dir_.Path() / "work";  // the current folder of the runs
  std::string list_ = (work_ / "urls.txt").string();
  TestServer server_;
  const std::string refused_ = "http://127.0.0.1:" + std::to_string(test::RefusedPort()) + "/gone";
};

TEST_F(CheckProgramTest, MixedListGivesTheResultFilesOfARunInTheEngine) {
  const std::string listText = "HTTP://127.0.0.1:" + std::to_string(server_.Port()) + "/200/a\r\n\r\n" +   //
                               "  " + server_.Url("/404/x") + "  \r\n" + server_.Url("/500") + "\n" +      //
                               server_.Url("/301") + "\r\n" + refused_ + "\r\n" + server_.Url("/200/b") +  //
                               "\r\n" + server_.Url("/404/x") + "\r\n";
  // The same list through the engine alone, as F2 runs it in the window.
  test::TempDir engineDir;
  const std::string engineList = engineDir / "urls.txt";
  test::WriteBytes(engineList, listText);
  {
    Settings settings;
    settings.Set(ParameterRow::ListFile, engineList);
    settings.Set(ParameterRow::Slots, "3");
    MessageTexts texts;
    texts.mCurrentLocalization = DefaultEnglishLocalization();
    HeadlessRunView view([](const std::string&) {});
    RunController controller(texts, view, kApplicationTitle);
    RunToEnd(controller, view, settings);
  }
  const Files expected = ResultFiles(engineDir.Path());
  ASSERT_EQ(expected.size(), 5u);

  // The batch program: the profile beside it names another list, the argument wins.
  test::WriteBytes(list_, listText);
  WriteProfile("quillmark.ini", Values({{2, "absent.txt"}, {4, "3"}}));
  const std::string profileBefore = test::ReadBytes(dir_ / "quillmark.ini");
  const test::Finished run = test::RunToEnd(Command({list_}));

  EXPECT_EQ(run.Code, 2);
  EXPECT_EQ(ResultFiles(work_), expected);
  EXPECT_EQ(LogMessages(run.Out), kStartStop);
  // Not a terminal: the summary only, one line per outcome in code order, then the time.
  const std::vector<std::string> err = test::TextLines(run.Err);
  ASSERT_EQ(err.size(), 6u) << run.Err;
  const std::string results = (work_ / "urls-").string();
  EXPECT_EQ(std::vector<std::string>(err.begin(), err.begin() + 5),
            (std::vector<std::string>{"200: 2 -> " + results + "200.txt", "301: 1 -> " + results + "301.txt",
                                      "404: 2 -> " + results + "404.txt", "500: 1 -> " + results + "500.txt",
                                      "error: 1 -> " + results + "error.txt"}));
  EXPECT_TRUE(std::regex_match(err[5], std::regex(R"(elapsed: \d+\.\d\d s)"))) << err[5];
  EXPECT_EQ(test::ReadBytes(dir_ / "quillmark.ini"), profileBefore);
}

// The progress line shows while the links are held, on a terminal only; the summary
// always comes.
TEST_F(CheckProgramTest, ProgressOnlyOnATerminalAndTheSummaryAlways) {
  {
    SCOPED_TRACE("terminal");
    test::WriteBytes(list_, server_.Url("/held/1") + "\n" + server_.Url("/held/2") + "\n");
    test::ChildProcess child(Command({list_}, /*stderrOnTerminal=*/true));
    EXPECT_TRUE(child.WaitUntil(
        [](const std::string&, const std::string& err) {
          return err.find("done 0  busy 2  0.0 URLs/s") != std::string::npos;
        },
        kHang))
        << child.Err();
    server_.OpenGate();
    EXPECT_EQ(child.WaitForExit(kHang), 0);
    EXPECT_EQ(LogMessages(child.Out()), kStartStop);
    const std::string err = child.Err();
    EXPECT_NE(err.find("\r\x1b[K200: 2 -> " + (work_ / "urls-200.txt").string() + "\r\n"), std::string::npos)
        << err;
    EXPECT_NE(err.find("\r\nelapsed: "), std::string::npos) << err;
  }
  {
    SCOPED_TRACE("pipe");
    // Each answer takes long enough for several progress lines, were they drawn.
    test::WriteBytes(list_, server_.Url("/slow/700") + "\n" + server_.Url("/slow/700/b") + "\n");
    const test::Finished run = test::RunToEnd(Command({list_}));
    EXPECT_EQ(run.Code, 0);
    const std::vector<std::string> err = test::TextLines(run.Err);
    ASSERT_EQ(err.size(), 2u) << run.Err;
    EXPECT_EQ(err[0], "200: 2 -> " + (work_ / "urls-200.txt").string());
    EXPECT_EQ(run.Err.find('\r'), std::string::npos);
    EXPECT_EQ(run.Err.find("URLs/s"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(dir_ / "quillmark.ini"));  // read when there, never written
}

// With a list file the progress line shows the share done and the time left, from the
// bytes the reader has taken; a list on standard input keeps the line without them.
TEST_F(CheckProgramTest, ProgressShowsTheShareDoneOfAListFile) {
  const std::string lines = server_.Url("/200/a") + "\n" + server_.Url("/200/b") + "\n" +
                            server_.Url("/held/c") + "\n" + server_.Url("/held/d") + "\n";
  test::WriteBytes(list_, lines);
  {
    SCOPED_TRACE("list file");
    test::ChildProcess child(Command({"--slots", "4", list_}, /*stderrOnTerminal=*/true));
    const std::regex line(R"(done 2  busy 2  [0-9.]+ URLs/s  50\.0 %  left \d+(s|m\d\ds)  200: 2)");
    EXPECT_TRUE(child.WaitUntil(
        [&](const std::string&, const std::string& err) { return std::regex_search(err, line); }, kHang))
        << child.Err();
    server_.OpenGate();
    EXPECT_EQ(child.WaitForExit(kHang), 0);
  }
  {
    SCOPED_TRACE("standard input");
    TestServer closedGate;  // the first one's stays open
    test::ChildProcess::Options command = Command({"--slots", "4", "-"}, /*stderrOnTerminal=*/true);
    command.Input = closedGate.Url("/held/e") + "\n";
    test::ChildProcess child(command);
    EXPECT_TRUE(child.WaitForErr("done 0  busy 1  0.0 URLs/s", kHang)) << child.Err();
    closedGate.OpenGate();
    EXPECT_EQ(child.WaitForExit(kHang), 0);
    EXPECT_EQ(child.Err().find(" %"), std::string::npos) << child.Err();
    EXPECT_EQ(child.Err().find("left"), std::string::npos) << child.Err();
  }
}

// The exit code comes from how the run ended and its outcomes; a line the log gives for
// information (fewer slots under the open-file limit, dump switches the language does not
// show) never changes it.
TEST_F(CheckProgramTest, ExitCodeTellsHowTheRunEnded) {
  struct Case {
    const char* What;
    std::vector<std::string> Paths;  // of the loopback server, "refused" for no answer
    std::string Profile;             // beside the program; "" for none
    int OpenFileLimit;               // 0: the test's own
    int Code;
    std::string Notice;  // the start of the log line between start and stop; "" for none
  };
  WriteProfile("many-slots.ini", Values({{4, "300"}}));
  WriteProfile("hidden-dumps.ini", Values({{11, "1"}, {12, "1"}}, 14));  // English shows rows 0 to 7
  const std::string fewerSlots = "The open-file limit (80) allows ";
  const std::vector<Case> cases = {
      {"all answered 2xx or 3xx", {"/200", "/301"}, "", 0, 0, ""},
      {"an empty list", {}, "", 0, 0, ""},
      {"a 404 among them", {"/200", "/404"}, "", 0, 2, ""},
      {"a 500", {"/500"}, "", 0, 2, ""},
      {"no answer", {"refused"}, "", 0, 2, ""},
      {"fewer slots than asked, all answered",
       {"/200/a", "/200/b", "/301"},
       "many-slots.ini",
       80,
       0,
       fewerSlots},
      {"fewer slots than asked, a 404", {"/200/a", "/404", "/301"}, "many-slots.ini", 80, 2, fewerSlots},
      {"no slot under the open-file limit",
       {"/200"},
       "many-slots.ini",
       24,
       1,
       "The open-file limit (24) is too low for any of the 300 worker slots"},
      {"dump switches outside the grid",
       {"/200"},
       "hidden-dumps.ini",
       0,
       0,
       "Rows 11, 12 switch dumps on (1), but"},
  };
  int folder = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const fs::path runDir = work_ / std::to_string(++folder);
    fs::create_directory(runDir);
    std::string text;
    for (const std::string& path : c.Paths)
      text += (path == "refused" ? refused_ : server_.Url(path)) + "\r\n";
    test::WriteBytes(runDir / "urls.txt", text);
    std::vector<std::string> arguments{(runDir / "urls.txt").string()};
    if (!c.Profile.empty()) arguments.insert(arguments.begin(), "-profile=" + c.Profile);
    test::ChildProcess::Options command = Command(arguments);
    command.OpenFileLimit = c.OpenFileLimit;
    const test::Finished run = test::RunToEnd(command);

    EXPECT_EQ(run.Code, c.Code);
    const std::vector<std::string> log = LogMessages(run.Out);
    if (c.Notice.empty()) {
      EXPECT_EQ(log, kStartStop);
    } else {
      ASSERT_EQ(log.size(), 3u) << run.Out;
      EXPECT_EQ(log[0], kStartStop[0]);
      EXPECT_EQ(log[1].rfind(c.Notice, 0), 0u) << log[1];
      EXPECT_EQ(log[2], kStartStop[1]);
    }
    std::size_t recorded = 0;
    for (const auto& [name, lines] : ResultFiles(runDir)) recorded += lines.size();
    EXPECT_EQ(recorded, c.Code == 1 ? 0 : c.Paths.size()) << "every link recorded once";
  }

  {
    SCOPED_TRACE("a list that does not exist");
    const test::Finished run = test::RunToEnd(Command({"missing.txt"}));
    EXPECT_EQ(run.Code, 1);
    EXPECT_EQ(LogMessages(run.Out),
              (std::vector<std::string>{
                  kStartStop[0], "File \"missing.txt\" not found (looked for in " + work_.string() + "/)",
                  kStartStop[1]}));
  }
  {
    SCOPED_TRACE("a FIFO as the list, read without waiting for a writer");
    const std::string fifo = (work_ / "fifo.txt").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const test::Finished run = test::RunToEnd(Command({fifo}));
    EXPECT_EQ(run.Code, 1);
    EXPECT_EQ(LogMessages(run.Out),
              (std::vector<std::string>{
                  kStartStop[0], "Unable to read file \"" + fifo + "\": not a regular file", kStartStop[1]}));
  }
  {
    SCOPED_TRACE("a result file that cannot be written");
    test::WriteBytes(list_, server_.Url("/200") + "\r\n");
    fs::create_directory(work_ / "urls-200.txt");
    const test::Finished run = test::RunToEnd(Command({list_}));
    EXPECT_EQ(run.Code, 1);
    const std::vector<std::string> log = LogMessages(run.Out);
    ASSERT_EQ(log.size(), 3u) << run.Out;
    EXPECT_NE(log[1].find("urls-200.txt"), std::string::npos) << log[1];
  }
  {
    SCOPED_TRACE("a wrong command line");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-profil=x.ini", list_}, std::vector<std::string>{list_, list_}}) {
      const test::Finished run = test::RunToEnd(Command(arguments));
      EXPECT_EQ(run.Code, 1);
      EXPECT_EQ(run.Out, "");
      EXPECT_NE(run.Err.find("--help"), std::string::npos) << run.Err;
    }
  }
}

// A list rewritten in place while it is checked (a job writing it with ">") ends the run as
// failed, however many links were left: before, the run ended with code 0 and took the
// line it found cut short for a URL.
TEST_F(CheckProgramTest, ListRewrittenDuringTheRunEndsWithCode1) {
  std::string text;
  for (int i = 0; i < 100; ++i)
    text += server_.Url("/held/" + std::to_string(i) + "/" + std::string(1000, 'p')) + "\n";
  test::WriteBytes(list_, text);
  test::ChildProcess child(Command({list_}));
  ASSERT_TRUE(server_.WaitForRequests(1));
  test::WriteBytes(list_, server_.Url("/o"));
  server_.OpenGate();

  EXPECT_EQ(child.WaitForExit(kHang), 1);
  EXPECT_EQ(LogMessages(child.Out()),
            (std::vector<std::string>{kStartStop[0],
                                      "Unable to read file \"" + list_ + "\": it shrank while it was read",
                                      kStartStop[1]}));
  const Files files = ResultFiles(work_);
  ASSERT_EQ(files.size(), 1u);
  for (const std::string& url : files.begin()->second)
    EXPECT_NE(text.find(url + "\n"), std::string::npos) << "not a line of the list: " << url;
}

// An international host name is read in the locale's character type, and as UTF-8 in the
// C locale (cron's): before, every such link failed with "URL using bad/illegal format"
// (libcurl resolves names under .localhost itself, so no name server is asked).
TEST_F(CheckProgramTest, InternationalHostNamesInEveryLocale) {
  const std::string url =
      "http://b\xC3\xBC"
      "cher.localhost:" +
      std::to_string(server_.Port()) + "/idn";
  test::WriteBytes(list_, url + "\r\n");
  for (const char* locale : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    fs::remove(work_ / "urls-200.txt");
    fs::remove(work_ / "urls-error.txt");
    test::ChildProcess::Options options = Command({list_});
    options.Argv.insert(options.Argv.begin(), {"/usr/bin/env", std::string("LC_ALL=") + locale});
    const test::Finished run = test::RunToEnd(options);
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(ResultFiles(work_), (Files{{"urls-200.txt", {url}}}));
  }
}

// A template that cannot be applied fails the worker: its message on standard error and
// code 1, as the window ends after its message box.
TEST_F(CheckProgramTest, WorkerFailureEndsWithCode1) {
  const std::string language = (dir_.Path() / "all-rows.lng").string();
  test::WriteBytes(language, Joined(LanguageWithAllRows(DefaultEnglishLocalization())));
  WriteProfile("quillmark.ini", Values({{1, language}, {4, "1"}, {8, "%d.txt"}}, 14));
  test::WriteBytes(list_, server_.Url("/200") + "\r\n");

  const test::Finished run = test::RunToEnd(Command({list_}));

  EXPECT_EQ(run.Code, 1);
  EXPECT_NE(run.Err.find("FormatError with message"), std::string::npos) << run.Err;
  EXPECT_TRUE(ResultFiles(work_).empty());
}

// Ctrl-C and SIGTERM stop the run as F2 does: what had finished is recorded, the links in
// flight are not, the stop line is written, and the exchanges in flight do not hold the
// end up.
TEST_F(CheckProgramTest, StopSignalEndsTheRunAtOnceWithoutBusyLinks) {
  WriteProfile("quillmark.ini", Values({{3, kStopTimeoutMs}, {4, "2"}}));
  std::string text = server_.Url("/200/first") + "\r\n";
  for (int i = 1; i <= 6; ++i) text += server_.Url("/hang/" + std::to_string(i)) + "\r\n";
  test::WriteBytes(list_, text);

  std::size_t requestsSoFar = 0;
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
    for (const auto& entry : fs::directory_iterator(work_))
      if (entry.path() != list_) fs::remove(entry.path());
    test::ChildProcess child(Command({list_}));
    // The first link was collected before its slot took the third request.
    requestsSoFar += 3;
    ASSERT_TRUE(server_.WaitForRequests(requestsSoFar));
    child.Signal(signal);

    EXPECT_EQ(child.WaitForExit(kStopBound), 130);
    EXPECT_EQ(LogMessages(child.Out()), kStartStop);
    EXPECT_EQ(ResultFiles(work_), (Files{{"urls-200.txt", {server_.Url("/200/first")}}}));
    EXPECT_NE(child.Err().find("Stopping"), std::string::npos) << child.Err();
    EXPECT_NE(child.Err().find("200: 1 -> "), std::string::npos) << child.Err();
  }
}

// While the list has ended, a stop has no effect on the run (as F2 then); a second Ctrl-C
// ends the program at once all the same.
TEST_F(CheckProgramTest, SecondInterruptEndsTheProgramAtOnce) {
  WriteProfile("quillmark.ini", Values({{3, kStopTimeoutMs}}));
  test::WriteBytes(list_, server_.Url("/hang") + "\r\n");
  test::ChildProcess child(Command({list_}));
  ASSERT_TRUE(server_.WaitForRequests(1));
  child.Signal(SIGINT);
  ASSERT_TRUE(child.WaitForErr("Stopping", kHang)) << child.Err();
  child.Signal(SIGINT);

  EXPECT_EQ(child.WaitForExit(kStopBound), 130);
  EXPECT_EQ(LogMessages(child.Out()).at(0), kStartStop[0]);
  EXPECT_TRUE(ResultFiles(work_).empty());
}

// A profile chosen with -profile= whose language is a French file, with rows overridden
// on the command line: the log speaks the file's language, the overrides drive the run
// (one worker, the list, request dumps with row and worker numbers), the profile stays
// as it was.
TEST_F(CheckProgramTest, FrenchProfileWithParameterOverrides) {
  const std::string start = "Début du traitement des liens", stop = "Fin du traitement des liens";
  const std::string language = (dir_.Path() / "francais.lng").string();
  test::WriteBytes(language, Joined(LanguageWithAllRows(DefaultFrenchLocalization(), start, stop)));
  const fs::path dumps = work_ / "dumps";
  fs::create_directory(dumps);
  fs::create_directory(dir_.Path() / "profiles");
  WriteProfile("profiles/fr.ini", Values({{1, language},
                                          {2, "absent.txt"},
                                          {4, "10"},
                                          {8, (dumps / "%2:s-%3:s-%7:s.txt").string()},
                                          {11, "1"}},
                                         14));
  const std::string profileBefore = test::ReadBytes(dir_ / "profiles/fr.ini");
  test::WriteBytes(list_, server_.Url("/200") + "\r\n\r\n" + server_.Url("/404") + "\r\n" +
                              server_.Url("/200/b") + "\r\n");

  const test::Finished run = test::RunToEnd(
      Command({"-profile=profiles/fr.ini", "-delimiters=;:", "-parameters=2:" + list_ + ";4:1;3:4000"}));

  EXPECT_EQ(run.Code, 2);
  EXPECT_EQ(LogMessages(run.Out), (std::vector<std::string>{start, stop}));
  EXPECT_EQ(ResultFiles(work_), (Files{{"urls-200.txt", {server_.Url("/200"), server_.Url("/200/b")}},
                                       {"urls-404.txt", {server_.Url("/404")}}}));
  std::vector<std::string> dumpNames;
  for (const auto& entry : fs::directory_iterator(dumps))
    dumpNames.push_back(entry.path().filename().string());
  std::sort(dumpNames.begin(), dumpNames.end());
  EXPECT_EQ(dumpNames, (std::vector<std::string>{"1-request-1.txt", "3-request-1.txt", "4-request-1.txt"}));
  EXPECT_EQ(test::ReadBytes(dir_ / "profiles/fr.ini"), profileBefore);
  EXPECT_FALSE(fs::exists(dir_ / "quillmark.ini"));
}

// Without a profile -parameters= changes the defaults (the window drops them): a batch
// run must not check a list with other values than typed.
TEST_F(CheckProgramTest, ParametersWithoutAProfileApplyToTheDefaults) {
  test::WriteBytes(list_, server_.Url("/200") + "\r\n");
  const test::Finished run = test::RunToEnd(Command({"-parameters=4=0", list_}));
  EXPECT_EQ(run.Code, 1);
  EXPECT_EQ(LogMessages(run.Out),
            (std::vector<std::string>{kStartStop[0], "Wrong threads count", kStartStop[1]}));
}

// A named profile is the settings the user asked for: an absolute name is used as it
// is, and a name that finds no file is refused before anything is checked.
TEST_F(CheckProgramTest, NamedProfileIsUsedOrRefused) {
  test::WriteBytes(list_, server_.Url("/200") + "\r\n");
  const std::string elsewhere = (work_ / "elsewhere.ini").string();
  test::WriteBytes(elsewhere, ProfileText(Values({{2, list_}, {4, "1"}})));
  const test::Finished run = test::RunToEnd(Command({"-profile=" + elsewhere}));
  EXPECT_EQ(run.Code, 0) << run.Err;
  EXPECT_EQ(ResultFiles(work_, "urls.txt").count("urls-200.txt"), 1u);

  const std::string folder = fs::canonical(dir_.Path()).string();
  for (const auto& [name, named] : std::vector<std::pair<std::string, std::string>>{
           {"none.ini", folder + "/none.ini"},
           {(work_ / "none.ini").string(), (work_ / "none.ini").string()}}) {
    SCOPED_TRACE(name);
    const test::Finished refused = test::RunToEnd(Command({"-profile=" + name, list_}));
    EXPECT_EQ(refused.Code, 1);
    EXPECT_EQ(refused.Out, "");
    EXPECT_EQ(refused.Err, "quillmark-check: profile not found: \"" + named + "\"\n");
  }
}

TEST_F(CheckProgramTest, VersionIsTheProjectVersion) {
  const test::Finished run = test::RunToEnd(Command({"--version"}));
  EXPECT_EQ(run.Code, 0);
  EXPECT_EQ(run.Out, std::string("quillmark-check ") + kVersion + "\n");
  EXPECT_EQ(run.Err, "");
}

TEST_F(CheckProgramTest, HelpPrintsUsageAndExitCodes) {
  const test::Finished run = test::RunToEnd(Command({"--help"}));
  const std::string profile = (fs::canonical(dir_.Path()) / "quillmark.ini").string();
  EXPECT_EQ(run.Code, 0);
  EXPECT_EQ(run.Out.rfind("Usage: quillmark-check [OPTION]... [LIST_FILE | -]\n", 0), 0u) << run.Out;
  for (const std::string& text : std::vector<std::string>{"-profile=NAME",
                                                          "-parameters=",
                                                          "-delimiters=XY",
                                                          "-dump_default_language",
                                                          "--config FILE",
                                                          "--timeout MS",
                                                          "--slots N",
                                                          "--method HEAD|GET|POST",
                                                          "--max-bytes N",
                                                          "--delay MS",
                                                          "--max-time SECONDS",
                                                          "--dump-template T",
                                                          "--dumps KINDS",
                                                          "--output-dir DIR",
                                                          "--name NAME",
                                                          "--fresh",
                                                          "--format jsonl|csv",
                                                          "--report FILE",
                                                          "--shard K/N",
                                                          "-q, --quiet",
                                                          "--no-progress",
                                                          "--version",
                                                          "(default: " + profile + ")",
                                                          "\n  0    ",
                                                          "\n  2    ",
                                                          "\n  1    ",
                                                          "\n  130  "})
    EXPECT_NE(run.Out.find(text), std::string::npos) << text;
  // The flags that choose the rows checked and the answers that count as fine.
  for (const char* text : {"--shard-by row|host", "--accept LIST", "--include REGEX", "--exclude REGEX"})
    EXPECT_NE(run.Out.find(text), std::string::npos) << text;
  EXPECT_EQ(run.Err, "");
}

// Without any display: the built-in English texts beside the program, other options
// ignored; a file that cannot be written is reported with code 1.
TEST_F(CheckProgramTest, DumpsTheDefaultLanguageWithoutADisplay) {
  const test::Finished run =
      test::RunToEnd(Command({"-parameters=1=Fre", "-dump_default_language", "-profile=quillmark.ini"}));
  EXPECT_EQ(run.Code, 0);
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(test::ReadBytes(dir_ / kCurrentLanguageFileName), Joined(DefaultEnglishLocalization()));

  // A folder in the way beside the program sends the dump to the config folder, and
  // there a file in the way of the folder fails it.
  fs::remove(dir_ / kCurrentLanguageFileName);
  fs::create_directory(dir_ / kCurrentLanguageFileName);
  test::WriteBytes(dir_ / "config", "");
  const test::Finished failed = test::RunToEnd(Command({"-dump_default_language"}));
  EXPECT_EQ(failed.Code, 1);
  EXPECT_NE(failed.Err.find(dir_ / "config/quillmark/CurrentLanguage.lng"), std::string::npos) << failed.Err;
}

// The JSON records of a text, one a line.
std::vector<nlohmann::json> JsonRecords(const std::string& text) {
  std::vector<nlohmann::json> records;
  for (const std::string& line : test::TextLines(text)) records.push_back(nlohmann::json::parse(line));
  return records;
}

std::set<int> Workers(const std::vector<nlohmann::json>& records) {
  std::set<int> workers;
  for (const nlohmann::json& record : records) workers.insert(record.at("worker").get<int>());
  return workers;
}

// Each flag as the run shows it: in the request bytes, the records or the files.
TEST_F(CheckProgramTest, EachFlagTakesEffect) {
  using Clock = std::chrono::steady_clock;
  struct Seen {
    const test::Finished& Run;
    fs::path Dir;  // the list's folder
    std::vector<std::string> Requests;
    std::vector<Clock::time_point> Arrivals;
    std::vector<nlohmann::json> Records;
  };
  struct Case {
    const char* What;
    std::vector<std::string> Flags;
    std::vector<std::string> Paths;
    std::function<void(const Seen&)> Check;
  };
  test::WriteBytes(work_ / "cfg.ini", ProfileText(Values({{4, "1"}, {5, "GET"}})));
  const std::vector<std::string> four = {"/200/a", "/200/b", "/200/c", "/200/d"};
  const std::vector<Case> cases = {
      {"the defaults",
       {},
       four,
       [](const Seen& s) {
         for (const std::string& request : s.Requests) {
           EXPECT_EQ(request.rfind("HEAD /200/", 0), 0u) << request;
           EXPECT_EQ(request.find("Range:"), std::string::npos) << request;
         }
         EXPECT_EQ(Workers(s.Records), (std::set<int>{1, 2, 3, 4}));
         EXPECT_EQ(ResultFiles(s.Dir).at("urls-200.txt").size(), 4u);
       }},
      {"--method GET --max-bytes 100",
       {"--method", "GET", "--max-bytes", "100"},
       {"/200"},
       [](const Seen& s) {
         ASSERT_EQ(s.Requests.size(), 1u);
         EXPECT_EQ(s.Requests[0].rfind("GET /200 HTTP/1.1\r\n", 0), 0u) << s.Requests[0];
         EXPECT_NE(s.Requests[0].find("\r\nRange: bytes=0-100\r\n"), std::string::npos) << s.Requests[0];
       }},
      {"--method=post",
       {"--method=post"},
       {"/200"},
       [](const Seen& s) {
         ASSERT_EQ(s.Requests.size(), 1u);
         EXPECT_EQ(s.Requests[0].rfind("POST /200 HTTP/1.1\r\n", 0), 0u) << s.Requests[0];
       }},
      {"--slots 2",
       {"--slots", "2"},
       four,
       [](const Seen& s) {
         EXPECT_EQ(Workers(s.Records), (std::set<int>{1, 2}));
       }},
      {"--timeout 300",
       {"--timeout", "300"},
       {"/hang"},
       [](const Seen& s) {
         ASSERT_EQ(s.Records.size(), 1u);
         EXPECT_EQ(s.Records[0].at("outcome"), "error");
         EXPECT_EQ(s.Records[0].at("error"), "Connection timed out");
         EXPECT_GE(s.Records[0].at("elapsed_ms").get<int>(), 300);
         EXPECT_EQ(ResultFiles(s.Dir).count("urls-error.txt"), 1u);
       }},
      {"--max-time 0.6",
       {"--max-time", "0.6", "--timeout", "2000"},
       {"/trickle/150"},
       [](const Seen& s) {
         // Each header line comes well inside the timeout: only the total limit ends it.
         ASSERT_EQ(s.Records.size(), 1u);
         EXPECT_EQ(s.Records[0].at("outcome"), "error");
         EXPECT_EQ(s.Records[0].at("error"), "Answer took too long (over 0.6 s in all)");
         EXPECT_GE(s.Records[0].at("elapsed_ms").get<int>(), 600);
       }},
      {"--max-time 0",
       {"--max-time", "0", "--timeout", "400"},
       {"/trickle/30"},
       [](const Seen& s) {
         // Three seconds of header lines, past the default of six timeouts (2.4 s).
         ASSERT_EQ(s.Records.size(), 1u);
         EXPECT_EQ(s.Records[0].at("outcome"), "200") << s.Records[0].dump();
         EXPECT_GE(s.Records[0].at("elapsed_ms").get<int>(), 2400);
       }},
      {"--delay 400 --slots 1",
       {"--delay", "400", "--slots", "1"},
       {"/200/a", "/200/b"},
       [](const Seen& s) {
         // The pause holds the only slot: the second request comes after it, never sooner.
         ASSERT_EQ(s.Arrivals.size(), 2u);
         EXPECT_GE(s.Arrivals[1] - s.Arrivals[0], std::chrono::milliseconds(400));
       }},
      {"--dumps request --dump-template",
       {"--dumps", "request", "--dump-template", "%2:s-%3:s.txt"},
       {"/200"},
       [this](const Seen& s) {
         // The template is taken from the current folder, like the window's.
         EXPECT_EQ(test::ReadBytes(work_ / "1-request.txt").rfind("HEAD /200 HTTP/1.1", 0), 0u);
         fs::remove(work_ / "1-request.txt");
         EXPECT_EQ(s.Requests.size(), 1u);
       }},
      {"--output-dir --name",
       {"--output-dir", "out/deeper", "--name", "n"},
       {"/200", "/404"},
       [this](const Seen& s) {
         EXPECT_TRUE(ResultFiles(s.Dir).empty());  // out/ is in the current folder
         EXPECT_EQ(ResultFiles(work_ / "out/deeper"),
                   (Files{{"n-200.txt", {server_.Url("/200")}}, {"n-404.txt", {server_.Url("/404")}}}));
         fs::remove_all(work_ / "out");
       }},
      {"--output-dir with dumps",
       {"--output-dir", "out", "--dumps", "request,head", "--dump-template", "%2:s-%3:s.txt", "--slots", "1"},
       {"/200"},
       [this](const Seen&) {
         // Taken from the output folder, not the current one; an absolute name stays.
         EXPECT_EQ(test::ReadBytes(work_ / "out/1-request.txt").rfind("HEAD /200 HTTP/1.1", 0), 0u);
         EXPECT_EQ(test::ReadBytes(work_ / "out/1-head.txt").rfind("HTTP/1.1 200 X", 0), 0u);
         EXPECT_EQ(ResultFiles(work_ / "out", "").size(), 3u);
         fs::remove_all(work_ / "out");
       }},
      {"--output-dir with an absolute dump template",
       {"--output-dir", "out", "--dumps", "request", "--dump-template", dir_ / "%2:s-abs.txt"},
       {"/200"},
       [this](const Seen&) {
         EXPECT_EQ(test::ReadBytes(dir_ / "1-abs.txt").rfind("HEAD /200 HTTP/1.1", 0), 0u);
         EXPECT_EQ(ResultFiles(work_ / "out"), (Files{{"urls-200.txt", {server_.Url("/200")}}}));
         fs::remove_all(work_ / "out");
       }},
      {"--config FILE, relative to the current folder",
       {"--config", "cfg.ini"},
       four,
       [](const Seen& s) {
         EXPECT_EQ(Workers(s.Records), (std::set<int>{1}));
         for (const std::string& request : s.Requests) EXPECT_EQ(request.rfind("GET ", 0), 0u) << request;
       }},
      {"-q",
       {"-q"},
       {"/200"},
       [](const Seen& s) {
         EXPECT_EQ(s.Run.Out, "");
         EXPECT_EQ(s.Run.Code, 0);
         EXPECT_EQ(ResultFiles(s.Dir).size(), 1u);
       }},
  };
  int folder = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const fs::path runDir = work_ / ("run" + std::to_string(++folder));
    fs::create_directory(runDir);
    std::string text;
    for (const std::string& path : c.Paths) text += server_.Url(path) + "\r\n";
    test::WriteBytes(runDir / "urls.txt", text);
    const std::string records = (dir_.Path() / ("records" + std::to_string(folder) + ".jsonl")).string();
    std::vector<std::string> arguments = c.Flags;
    arguments.insert(arguments.end(),
                     {"--format", "jsonl", "--report", records, (runDir / "urls.txt").string()});
    const std::size_t requestsBefore = server_.Requests().size();
    const test::Finished run = test::RunToEnd(Command(arguments));
    EXPECT_TRUE(run.Code == 0 || run.Code == 2) << run.Err;
    std::vector<std::string> requests = server_.Requests();
    std::vector<Clock::time_point> arrivals = server_.Arrivals();
    requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(requestsBefore));
    arrivals.erase(arrivals.begin(), arrivals.begin() + static_cast<std::ptrdiff_t>(requestsBefore));
    c.Check(Seen{run, runDir, requests, arrivals, JsonRecords(test::ReadBytes(records))});
  }
}

// A flag beats the profile, which beats the defaults.
TEST_F(CheckProgramTest, FlagsOverProfileOverDefaults) {
  WriteProfile("quillmark.ini", Values({{4, "1"}, {5, "GET"}}));
  test::WriteBytes(list_, server_.Url("/200/a") + "\r\n" + server_.Url("/200/b") + "\r\n");
  const test::Finished run = test::RunToEnd(Command({"--method", "POST", "--format", "jsonl", list_}));
  EXPECT_EQ(run.Code, 0) << run.Err;
  for (const std::string& request : server_.Requests()) {
    EXPECT_EQ(request.rfind("POST /200/", 0), 0u) << request;             // the flag
    EXPECT_NE(request.find("Range: bytes=0-102400"), std::string::npos);  // the default
  }
  EXPECT_EQ(Workers(JsonRecords(run.Out)), (std::set<int>{1}));  // the profile
  // The log lines leave standard output to the records.
  EXPECT_EQ(LogMessages(test::TextLines(run.Err).size() >= 2 ? run.Err.substr(0, run.Err.find("200: ")) : ""),
            kStartStop);
}

// "-" reads the list from standard input (a pipe); its results are named after "stdin" or
// --name, in the current folder or --output-dir.
TEST_F(CheckProgramTest, ListFromStandardInput) {
  const std::string text = server_.Url("/200") + "\n\n" + server_.Url("/404") + "\n";
  {
    test::ChildProcess::Options command = Command({"-"});
    command.Input = text;
    const test::Finished run = test::RunToEnd(command);
    EXPECT_EQ(run.Code, 2) << run.Err;
    EXPECT_EQ(ResultFiles(work_),
              (Files{{"stdin-200.txt", {server_.Url("/200")}}, {"stdin-404.txt", {server_.Url("/404")}}}));
  }
  {
    test::ChildProcess::Options command =
        Command({"--name", "batch.lst", "--output-dir", "o", "--format", "jsonl", "-"});
    command.Input = text;
    const test::Finished run = test::RunToEnd(command);
    EXPECT_EQ(run.Code, 2) << run.Err;
    EXPECT_EQ(ResultFiles(work_ / "o"),
              (Files{{"batch-200.lst", {server_.Url("/200")}}, {"batch-404.lst", {server_.Url("/404")}}}));
    const std::vector<nlohmann::json> records = JsonRecords(run.Out);
    ASSERT_EQ(records.size(), 2u);
    std::set<int> rows;
    for (const nlohmann::json& record : records) rows.insert(record.at("row").get<int>());
    EXPECT_EQ(rows, (std::set<int>{1, 3}));
  }
}

// The list is read by its rules (a lone CR does not end a line, a byte 26 ends the list),
// and the log says what they left unread, with the counts: before, a list written with CR
// alone checked 1 link of 1,000 and said nothing.
TEST_F(CheckProgramTest, LogSaysWhatTheListsRulesLeftUnread) {
  std::string crOnly;
  for (int i = 1; i <= 1000; ++i) crOnly += server_.Url("/200/" + std::to_string(i)) + "\r";
  const std::string three =
      server_.Url("/200/1") + "\r\n" + server_.Url("/200/2") + "\r\n" + server_.Url("/200/3") + "\r\n";
  const std::string afterTheEnd = server_.Url("/200/4") + "\r\n" + server_.Url("/200/5") + "\r\n";
  struct Case {
    const char* What;
    std::string Text;
    bool FromStandardInput;
    std::size_t Checked;
    std::vector<std::string> Notes;
  };
  const std::vector<Case> cases = {
      {"lines that end in CR alone",
       crOnly,
       false,
       1,
       {"Lines of the list end in CR alone, which does not end a line: 1,000 lines were read as 1, and the "
        "999 "
        "that follow a lone CR were not checked"}},
      {"a byte 26 mid-list",
       three + "\x1a" + afterTheEnd,
       false,
       3,
       {"A byte 26 (Ctrl-Z) in line 4 ends the list: the 2 lines with text after it (" +
        std::to_string(afterTheEnd.size()) + " bytes) were not read"}},
      {"a byte 26 as the old end-of-file mark", three + "\x1a", false, 3, {}},
      {"a byte 26 mid-list on standard input",
       three + "\x1a" + afterTheEnd,
       true,
       3,
       {"A byte 26 (Ctrl-Z) in line 4 ends the list: what follows it was not read"}},
  };
  int folder = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const fs::path runDir = work_ / std::to_string(++folder);
    fs::create_directory(runDir);
    test::WriteBytes(runDir / "urls.txt", c.Text);
    test::ChildProcess::Options command = Command(
        {"--output-dir", runDir.string(), c.FromStandardInput ? "-" : (runDir / "urls.txt").string()});
    if (c.FromStandardInput) command.Input = c.Text;
    const test::Finished run = test::RunToEnd(command);

    EXPECT_EQ(run.Code, 0) << run.Err;
    std::vector<std::string> log{kStartStop[0]};
    log.insert(log.end(), c.Notes.begin(), c.Notes.end());
    log.push_back(kStartStop[1]);
    EXPECT_EQ(LogMessages(run.Out), log);
    std::size_t recorded = 0;
    for (const auto& [name, lines] : ResultFiles(runDir)) recorded += lines.size();
    EXPECT_EQ(recorded, c.Checked);
  }
}

// A pipe that sends no more lines and stays open does not hold a stop up: before, the run
// saw the signal only once another line or the end of the input came.
TEST_F(CheckProgramTest, StopWhileTheInputWaits) {
  test::ChildProcess::Options command = Command({"--timeout", kStopTimeoutMs, "-"});
  command.Input = server_.Url("/hang") + "\n";
  command.KeepInputOpen = true;
  test::ChildProcess child(command);
  ASSERT_TRUE(server_.WaitForRequests(1));
  child.Signal(SIGTERM);
  EXPECT_EQ(child.WaitForExit(kStopBound), 130);
  EXPECT_EQ(LogMessages(child.Out()), kStartStop);
  EXPECT_TRUE(ResultFiles(work_).empty());
}

// --fresh removes this list's result files before the run; without it a run appends.
TEST_F(CheckProgramTest, FreshStartsTheResultFilesAnew) {
  test::WriteBytes(list_, server_.Url("/200") + "\r\n");
  for (const char* name : {"urls-200.txt", "urls-404.txt", "urls-error.txt", "other-200.txt"})
    test::WriteBytes(work_ / name, "http://old.test/\r\n");
  const test::Finished appended = test::RunToEnd(Command({list_}));
  EXPECT_EQ(appended.Code, 0);
  EXPECT_EQ(ResultFiles(work_).at("urls-200.txt"),
            (std::vector<std::string>{server_.Url("/200"), "http://old.test/"}));  // sorted

  const test::Finished fresh = test::RunToEnd(Command({"--fresh", list_}));
  EXPECT_EQ(fresh.Code, 0);
  EXPECT_EQ(ResultFiles(work_),
            (Files{{"urls-200.txt", {server_.Url("/200")}}, {"other-200.txt", {"http://old.test/"}}}));
}

// The records, read back, tell the same as the result files: every link once, in the file
// of its outcome, with the reason of each failure and its kind, and the status as a number.
TEST_F(CheckProgramTest, RecordsAgreeWithTheResultFiles) {
  const std::string missingHost = "http://no-such-host.invalid/x";
  const std::vector<std::string> urls = {server_.Url("/200"),  server_.Url("/301"),
                                         server_.Url("/404"),  refused_,
                                         server_.Url("/hang"), missingHost};
  std::string text;
  for (const std::string& url : urls) text += url + "\r\n";
  test::WriteBytes(list_, text);
  // url -> its error text and kind.
  const std::map<std::string, std::pair<std::string, std::string>> errors = {
      {refused_, {"Connection refused", "refused"}},
      {server_.Url("/hang"), {"Connection timed out", "timed_out"}},
      {missingHost, {"Host not found", "name_not_found"}}};

  for (const char* format : {"jsonl", "csv"}) {
    SCOPED_TRACE(format);
    for (const auto& entry : fs::directory_iterator(work_))
      if (entry.path() != list_) fs::remove(entry.path());
    const std::string report = (dir_.Path() / (std::string("records.") + format)).string();
    const test::Finished run =
        test::RunToEnd(Command({"--timeout", "1000", "--format", format, "--report", report, list_}));
    EXPECT_EQ(run.Code, 2) << run.Err;
    EXPECT_EQ(LogMessages(run.Out), kStartStop);

    // url -> (row, outcome, status text, error, location, worker) as the records give them.
    std::vector<nlohmann::json> records;
    if (std::string(format) == "jsonl") {
      records = JsonRecords(test::ReadBytes(report));
    } else {
      const std::vector<std::string> lines = test::TextLines(test::ReadBytes(report));
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines[0], "url,row,outcome,status_text,error,location,elapsed_ms,worker,status,kind");
      for (std::size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> fields;
        std::stringstream stream(lines[i]);
        for (std::string field; std::getline(stream, field, ',');) fields.push_back(field);
        if (lines[i].back() == ',') fields.push_back("");
        ASSERT_EQ(fields.size(), 10u) << lines[i];
        nlohmann::json record = {{"url", fields[0]},
                                 {"row", std::stoi(fields[1])},
                                 {"outcome", fields[2]},
                                 {"status_text", fields[3]},
                                 {"elapsed_ms", std::stoi(fields[6])},
                                 {"worker", std::stoi(fields[7])},
                                 {"kind", fields[9]}};
        // An empty status cell is the JSON's null.
        record["status"] = fields[8].empty() ? nlohmann::json(nullptr) : nlohmann::json(std::stoi(fields[8]));
        if (!fields[4].empty()) record["error"] = fields[4];
        if (!fields[5].empty()) record["location"] = fields[5];
        records.push_back(record);
      }
    }
    ASSERT_EQ(records.size(), urls.size());
    Files fromRecords;
    for (const nlohmann::json& record : records) {
      const std::string url = record.at("url");
      const std::string outcome = record.at("outcome");
      fromRecords["urls-" + outcome + ".txt"].push_back(url);
      const auto position = std::find(urls.begin(), urls.end(), url);
      ASSERT_NE(position, urls.end()) << url;
      EXPECT_EQ(record.at("row").get<long>(), position - urls.begin() + 1) << url;
      EXPECT_GE(record.at("elapsed_ms").get<int>(), 0) << url;
      EXPECT_GE(record.at("worker").get<int>(), 1) << url;
      if (errors.count(url)) {
        EXPECT_EQ(outcome, "error") << url;
        EXPECT_EQ(record.value("error", ""), errors.at(url).first) << url;
        EXPECT_EQ(record.at("kind"), errors.at(url).second) << url;
        EXPECT_TRUE(record.at("status").is_null()) << url;
      } else {
        EXPECT_EQ(record.count("error"), 0u) << url;
        EXPECT_EQ(record.at("status_text"), "X") << url;
        EXPECT_EQ(record.at("kind"), "answered") << url;
        EXPECT_EQ(record.at("status"), std::stoi(outcome)) << url;
      }
      EXPECT_EQ(record.value("location", ""), outcome == "301" ? "http://moved.test/here" : "") << url;
    }
    for (auto& [name, lines] : fromRecords) std::sort(lines.begin(), lines.end());
    EXPECT_EQ(fromRecords, ResultFiles(work_));
  }
}

// Output that can no longer be written (a reader gone as "| head -1" goes, a full disk)
// costs only that output: one note, and every result line and the summary still come.
// Lost records end with code 1, as the run did not do all it was asked; lost log lines do
// not change the code. Before, a closed pipe killed the program after two records (141).
TEST_F(CheckProgramTest, OutputThatCannotBeWrittenNeverEndsTheRun) {
  struct Case {
    const char* What;
    std::vector<std::string> Flags;
    std::size_t ReaderLines;  // lines standard output's reader takes before it goes; 0: all
    int Code;
    std::string Note;
    bool LogOnStandardError;
  };
  const std::string goesOn = "; the run goes on without them\n";
  const std::vector<Case> cases = {
      {"the records' reader goes after one record",
       {"--format", "jsonl"},
       1,
       1,
       "quillmark-check: the records could not be written to standard output (Broken pipe)" + goesOn,
       true},
      {"the records on a full device",
       {"--format", "jsonl", "--report", "/dev/full"},
       0,
       1,
       "quillmark-check: the records could not be written to \"/dev/full\" (No space left on device)" +
           goesOn,
       false},
      {"the log's reader goes after the start line",
       {},
       1,
       0,
       "quillmark-check: the log lines could not be written to standard output (Broken pipe)" + goesOn,
       false},
  };
  int folder = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // One link answers at once, the others only once the reader has gone.
    TestServer server;
    const fs::path runDir = work_ / std::to_string(++folder);
    fs::create_directory(runDir);
    std::vector<std::string> urls{server.Url("/200/first")};
    for (int i = 1; i <= 20; ++i) urls.push_back(server.Url("/held/" + std::to_string(i)));
    test::WriteBytes(runDir / "urls.txt", Joined(urls));
    std::vector<std::string> arguments = c.Flags;
    arguments.push_back((runDir / "urls.txt").string());
    test::ChildProcess::Options command = Command(arguments);
    command.CloseOutputAfterLines = c.ReaderLines;
    test::ChildProcess child(command);
    if (c.ReaderLines > 0) {
      ASSERT_TRUE(
          child.WaitUntil([](const std::string& out, const std::string&) { return !out.empty(); }, kHang));
    }
    server.OpenGate();

    EXPECT_EQ(child.WaitForExit(kHang), c.Code) << child.Err();
    std::vector<std::string> sorted = urls;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(ResultFiles(runDir), (Files{{"urls-200.txt", sorted}}));
    const std::string err = child.Err();
    const std::size_t note = err.find(c.Note);
    ASSERT_NE(note, std::string::npos) << err;
    std::string rest = err;
    rest.erase(note, c.Note.size());
    EXPECT_EQ(rest.find("could not be written"), std::string::npos) << "one note: " << err;
    EXPECT_NE(err.find("200: 21 -> " + (runDir / "urls-200.txt").string() + "\nelapsed: "), std::string::npos)
        << err;
    const std::vector<std::string> out = test::TextLines(child.Out());
    if (c.LogOnStandardError) {
      EXPECT_EQ(LogMessages(rest.substr(0, rest.find("200: "))), kStartStop);
      ASSERT_EQ(out.size(), 1u);
      EXPECT_EQ(nlohmann::json::parse(out[0]).at("url"), urls[0]);
    } else if (c.ReaderLines > 0) {
      EXPECT_EQ(LogMessages(child.Out()), std::vector<std::string>{kStartStop[0]});
    } else {
      EXPECT_EQ(LogMessages(child.Out()), kStartStop);
    }
  }
}

// --report alone writes the format its file's name ends in.
TEST_F(CheckProgramTest, ReportWithoutFormatTakesItFromTheName) {
  test::WriteBytes(list_, server_.Url("/200") + "\r\n");
  for (const std::string name : {"records.jsonl", "RECORDS.CSV"}) {
    SCOPED_TRACE(name);
    const std::string report = (dir_.Path() / name).string();
    const test::Finished run = test::RunToEnd(Command({"--report", report, list_}));
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(LogMessages(run.Out), kStartStop);
    const std::vector<std::string> lines = test::TextLines(test::ReadBytes(report));
    if (name == "records.jsonl") {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(nlohmann::json::parse(lines[0]).at("url"), server_.Url("/200"));
    } else {
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_EQ(lines[0], "url,row,outcome,status_text,error,location,elapsed_ms,worker,status,kind");
      EXPECT_EQ(lines[1].rfind(server_.Url("/200") + ",1,200,X,,,", 0), 0u) << lines[1];
      const std::string end = ",200,answered";  // the new cells, after the old ones
      EXPECT_EQ(lines[1].substr(lines[1].size() - std::min(lines[1].size(), end.size())), end) << lines[1];
    }
  }
}

// The cells of an RFC 4180 text (CR LF between records), quotes undone.
std::vector<std::vector<std::string>> CsvCells(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted && c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
      cell += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == ',') {
      row.push_back(std::move(cell));
      cell.clear();
    } else if (!quoted && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      row.push_back(std::move(cell));
      cell.clear();
      rows.push_back(std::move(row));
      row.clear();
      ++i;
    } else {
      cell += c;
    }
  }
  EXPECT_TRUE(cell.empty() && row.empty() && !quoted) << "a record cut short";
  return rows;
}

// Answers that a spreadsheet would run, and URLs that would: each such CSV cell is text
// behind a "'"; the JSON records keep the text as it came.
TEST_F(CheckProgramTest, CsvRecordsHoldNoFormula) {
  const std::map<std::string, std::string> reasons = {{"/eq", "=HYPERLINK(\"http://evil\",\"x\")"},
                                                      {"/plus", "+1+1"},
                                                      {"/minus", "-1+1"},
                                                      {"/at", "@SUM(A1)"},
                                                      {"/plain", "OK"}};
  test::LoopbackServer server([&](test::Connection& c) {
    const std::string request = c.ReadRequest();
    if (request.empty()) return;
    const std::size_t from = request.find(' ') + 1;
    const std::string target = request.substr(from, request.find(' ', from) - from);
    const auto reason = reasons.find(target);
    c.Send("HTTP/1.1 200 " + (reason == reasons.end() ? std::string("X") : reason->second) +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    c.Close();
  });
  std::string text;
  for (const auto& [path, reason] : reasons) text += server.Url(path) + "\r\n";
  // No scheme: the authority begins after the "@", so this one reaches the server too.
  const std::string atUrl = "@127.0.0.1:" + std::to_string(server.Port()) + "/at-url";
  const std::vector<std::string> formulaUrls = {atUrl, "=1+1", "+1", "-1"};
  for (const std::string& url : formulaUrls) text += url + "\r\n";
  test::WriteBytes(list_, text);

  const std::string csv = (dir_.Path() / "records.csv").string();
  const std::string jsonl = (dir_.Path() / "records.jsonl").string();
  for (const std::string& report : {csv, jsonl}) {
    const test::Finished run = test::RunToEnd(Command({"--report", report, list_}));
    EXPECT_EQ(run.Code, 2) << run.Err;
  }
  std::map<std::string, std::string> textOf;  // url as the JSON gives it -> status_text
  for (const nlohmann::json& record : JsonRecords(test::ReadBytes(jsonl)))
    textOf[record.at("url")] = record.at("status_text");
  const std::vector<std::vector<std::string>> rows = CsvCells(test::ReadBytes(csv));
  ASSERT_EQ(rows.size(), reasons.size() + formulaUrls.size() + 1);
  std::set<std::string> seen;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string>& cells = rows[i];
    ASSERT_EQ(cells.size(), 10u);
    const bool guardedUrl = cells[0].rfind('\'', 0) == 0;
    const std::string url = guardedUrl ? cells[0].substr(1) : cells[0];
    seen.insert(url);
    EXPECT_EQ(guardedUrl, std::find(formulaUrls.begin(), formulaUrls.end(), url) != formulaUrls.end()) << url;
    ASSERT_EQ(textOf.count(url), 1u) << url;
    const std::string& reason = textOf[url];
    const bool formula = !reason.empty() && reason != "OK" && reason != "X";
    EXPECT_EQ(cells[3], (formula ? "'" : "") + reason) << url;
    for (const std::string& cell : cells)
      EXPECT_TRUE(cell.empty() || std::string_view("=+-@\t\r").find(cell[0]) == std::string_view::npos)
          << cell;
  }
  EXPECT_EQ(seen.size(), textOf.size());
  EXPECT_EQ(textOf.at(server.Url("/eq")), reasons.at("/eq"));
  EXPECT_EQ(textOf.at(atUrl), "X");
}

// Three shards, run at once as three processes over one list, record together exactly what
// one unsharded run records: the result files and the records, as multisets.
TEST_F(CheckProgramTest, ShardsTogetherRecordEveryLinkOnce) {
  std::string text;
  for (int i = 1; i <= 40; ++i) {
    const char* status = i % 7 == 0 ? "/404/" : i % 5 == 0 ? "/301/" : "/200/";
    text += (i % 11 == 0 ? refused_ : server_.Url(status + std::to_string(i % 9))) + "\r\n";
    if (i % 8 == 0) text += "\r\n";  // blank rows count as rows
  }
  text += server_.Url("/200/dup") + "\r\n" + server_.Url("/200/dup") + "\r\n";
  test::WriteBytes(list_, text);

  // A record without what differs between runs: the time and the slot.
  auto comparable = [](std::vector<nlohmann::json> records) {
    std::multiset<std::string> kept;
    for (nlohmann::json& record : records) {
      record.erase("elapsed_ms");
      record.erase("worker");
      kept.insert(record.dump());
    }
    return kept;
  };
  const test::Finished whole =
      test::RunToEnd(Command({"--output-dir", "whole", "--format", "jsonl", "--slots", "4", list_}));
  EXPECT_EQ(whole.Code, 2) << whole.Err;
  const Files expected = ResultFiles(work_ / "whole");
  const std::multiset<std::string> expectedRecords = comparable(JsonRecords(whole.Out));
  ASSERT_EQ(expectedRecords.size(), 42u);

  std::vector<std::unique_ptr<test::ChildProcess>> shards;
  for (int k = 1; k <= 3; ++k)
    shards.push_back(std::make_unique<test::ChildProcess>(
        Command({"--shard", std::to_string(k) + "/3", "--output-dir", "shard" + std::to_string(k), "--format",
                 "jsonl", "--slots", "4", list_})));
  Files united;
  std::multiset<std::string> unitedRecords;
  for (int k = 1; k <= 3; ++k) {
    test::ChildProcess& shard = *shards[static_cast<std::size_t>(k - 1)];
    EXPECT_EQ(shard.WaitForExit(kHang), 2) << shard.Err();
    const std::vector<nlohmann::json> records = JsonRecords(shard.Out());
    EXPECT_FALSE(records.empty());
    for (const nlohmann::json& record : records)
      EXPECT_EQ(record.at("row").get<int>() % 3, k - 1) << record.dump();
    for (const std::string& record : comparable(records)) unitedRecords.insert(record);
    for (const auto& [name, lines] : ResultFiles(work_ / ("shard" + std::to_string(k))))
      united[name].insert(united[name].end(), lines.begin(), lines.end());
  }
  for (auto& [name, lines] : united) std::sort(lines.begin(), lines.end());
  EXPECT_EQ(united, expected);
  EXPECT_EQ(unitedRecords, expectedRecords);
}

// Seven shards by host over a list of many hosts (the test's server, and loopback
// addresses where nothing listens): each host is checked by one shard, whatever its port,
// user info or path, and every row once. A line without a host goes by its row.
TEST_F(CheckProgramTest, ShardsByHostCheckEachHostInOneShard) {
  std::vector<std::pair<std::string, std::string>> rows;  // url, host ("" for none)
  const std::string port = std::to_string(server_.Port());
  for (int i = 0; i < 12; ++i) rows.emplace_back(server_.Url("/200/" + std::to_string(i)), "127.0.0.1");
  rows.emplace_back("http://user:pw@127.0.0.1:" + port + "/404/u", "127.0.0.1");
  for (int n = 2; n <= 29; ++n) {
    const std::string host = "127.0.0." + std::to_string(n);
    for (int k = 0; k < 1 + n % 3; ++k)
      rows.emplace_back("http://" + (k == 2 ? std::string("me@") : "") + host + ":" +
                            std::to_string(test::RefusedPort() + k) + "/" + std::to_string(k),
                        host);
  }
  for (int i = 0; i < 9; ++i) rows.emplace_back("http:///" + std::to_string(i), "");
  std::string text;
  for (const auto& [url, host] : rows) text += url + "\r\n";
  test::WriteBytes(list_, text);

  constexpr int kShards = 7;
  std::vector<std::unique_ptr<test::ChildProcess>> shards;
  for (int k = 1; k <= kShards; ++k)
    shards.push_back(std::make_unique<test::ChildProcess>(
        Command({"--shard", std::to_string(k) + "/" + std::to_string(kShards), "--shard-by", "host",
                 "--output-dir", "shard" + std::to_string(k), "--format", "jsonl", "--slots", "4", list_})));
  std::map<std::string, std::set<int>> shardsOfHost;
  std::multiset<int> rowsSeen;
  std::set<int> busyShards;
  for (int k = 1; k <= kShards; ++k) {
    test::ChildProcess& shard = *shards[static_cast<std::size_t>(k - 1)];
    EXPECT_NE(shard.WaitForExit(kHang), 1) << shard.Err();
    std::size_t lines = 0;
    for (const auto& [name, urls] : ResultFiles(work_ / ("shard" + std::to_string(k)))) lines += urls.size();
    const std::vector<nlohmann::json> records = JsonRecords(shard.Out());
    EXPECT_EQ(records.size(), lines);
    for (const nlohmann::json& record : records) {
      const int row = record.at("row").get<int>();
      rowsSeen.insert(row);
      ASSERT_GE(row, 1);
      ASSERT_LE(row, static_cast<int>(rows.size()));
      const auto& [url, host] = rows[static_cast<std::size_t>(row - 1)];
      EXPECT_EQ(record.at("url"), url);
      if (host.empty()) {
        EXPECT_EQ(row % kShards, k - 1) << url;
      } else {
        shardsOfHost[host].insert(k);
      }
      busyShards.insert(k);
    }
  }
  std::multiset<int> allRows;
  for (int row = 1; row <= static_cast<int>(rows.size()); ++row) allRows.insert(row);
  EXPECT_EQ(rowsSeen, allRows);
  EXPECT_EQ(shardsOfHost.size(), 29u);
  for (const auto& [host, where] : shardsOfHost) EXPECT_EQ(where.size(), 1u) << host;
  EXPECT_GE(busyShards.size(), 5u);  // the hosts are spread, not all in one shard
}

// --accept turns a run's code 2 into 0 when every answer is in its list, and changes
// nothing else: the result files, the records and the log are those of the run without it.
// The summary adds its verdict. A status outside the list (a 301 here) still counts.
TEST_F(CheckProgramTest, AcceptChangesOnlyTheExitCode) {
  const std::vector<std::string> urls = {server_.Url("/200/a"), server_.Url("/404/b"), server_.Url("/200/c")};
  std::string text;
  for (const std::string& url : urls) text += url + "\r\n";
  test::WriteBytes(list_, text);
  struct Seen {
    int Code;
    Files Results;
    std::multiset<std::string> Records;
    std::vector<std::string> Summary;
  };
  const auto run = [&](const std::string& folder, std::vector<std::string> flags) {
    flags.insert(flags.end(),
                 {"--output-dir", folder, "--format", "jsonl", "--report", folder + ".jsonl", list_});
    const test::Finished finished = test::RunToEnd(Command(flags));
    EXPECT_EQ(LogMessages(finished.Out), kStartStop);
    std::multiset<std::string> records;
    for (nlohmann::json record : JsonRecords(test::ReadBytes(work_ / (folder + ".jsonl")))) {
      record.erase("elapsed_ms");
      record.erase("worker");
      records.insert(record.dump());
    }
    std::vector<std::string> summary = test::TextLines(finished.Err);
    if (!summary.empty()) summary.pop_back();  // the time
    return Seen{finished.Code.value_or(-1), ResultFiles(work_ / folder), records, summary};
  };
  const Seen plain = run("plain", {});
  const Seen accepted = run("accepted", {"--accept", "200..299,404"});
  EXPECT_EQ(plain.Code, 2);
  EXPECT_EQ(accepted.Code, 0);
  ASSERT_EQ(plain.Results.size(), 2u);
  EXPECT_EQ(accepted.Results, plain.Results);
  EXPECT_EQ(accepted.Records, plain.Records);
  ASSERT_EQ(plain.Summary.size(), 2u) << Joined(plain.Summary);
  ASSERT_EQ(accepted.Summary.size(), 3u);
  EXPECT_EQ(plain.Summary[0], "200: 2 -> plain/urls-200.txt");
  EXPECT_EQ(accepted.Summary[0], "200: 2 -> accepted/urls-200.txt");
  EXPECT_EQ(accepted.Summary[1], "404: 1 -> accepted/urls-404.txt");
  EXPECT_EQ(accepted.Summary[2], "not accepted: 0 of 3 (--accept 200..299,404)");

  test::WriteBytes(list_, text + server_.Url("/301/d") + "\r\n");
  const Seen redirect = run("redirect", {"--accept", "200..299,404"});
  EXPECT_EQ(redirect.Code, 2);
  ASSERT_EQ(redirect.Summary.size(), 4u);
  EXPECT_EQ(redirect.Summary[3], "not accepted: 1 of 4 (--accept 200..299,404)");
}

// Lines left out by --include and --exclude are sent nothing and written nowhere, and
// the summary counts them; the patterns see a line as written, capitals and all.
TEST_F(CheckProgramTest, IncludeAndExcludeLeaveRowsOut) {
  const std::string upper = "HTTP://127.0.0.1:" + std::to_string(server_.Port()) + "/200/upper";
  const std::vector<std::string> lines = {server_.Url("/200/keep-a"),
                                          server_.Url("/404/keep-b"),
                                          server_.Url("/200/skip.pdf"),
                                          upper,
                                          "",  // blank: no row to leave out
                                          server_.Url("/200/other"),
                                          refused_};
  std::string text;
  for (const std::string& line : lines) text += "  " + line + " \r\n";
  test::WriteBytes(list_, text);
  const test::Finished run =
      test::RunToEnd(Command({"--include", "/keep-", "--include", "^HTTP:", "--include", "pdf", "--exclude",
                              "\\.pdf$", "-q", "--format", "jsonl", list_}));
  EXPECT_EQ(run.Code, 2) << run.Err;
  std::vector<std::string> requests;
  for (const std::string& request : server_.Requests())
    requests.push_back(request.substr(0, request.find('\r')));
  std::sort(requests.begin(), requests.end());
  EXPECT_EQ(requests, (std::vector<std::string>{"HEAD /200/keep-a HTTP/1.1", "HEAD /200/upper HTTP/1.1",
                                                "HEAD /404/keep-b HTTP/1.1"}));
  EXPECT_EQ(ResultFiles(work_),
            (Files{{"urls-200.txt", {server_.Url("/200/keep-a"), server_.Url("/200/upper")}},
                   {"urls-404.txt", {server_.Url("/404/keep-b")}}}));
  std::set<int> rows;
  for (const nlohmann::json& record : JsonRecords(run.Out)) rows.insert(record.at("row").get<int>());
  EXPECT_EQ(rows, (std::set<int>{1, 2, 4}));
  const std::vector<std::string> summary = test::TextLines(run.Err);
  ASSERT_EQ(summary.size(), 4u) << run.Err;
  EXPECT_EQ(summary[2], "left out: 3");
}

// A wrong flag or value says what is wrong and ends with code 1 before anything is checked.
TEST_F(CheckProgramTest, WrongFlagsEndWithCode1) {
  test::WriteBytes(list_, server_.Url("/200") + "\r\n");
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--timeout", "0"}, "quillmark-check: Wrong timeout\n"},
      {{"--method", "PUT"}, "quillmark-check: Wrong request method\n"},
      {{"--frobnicate"}, "quillmark-check: unknown option '--frobnicate'\n"},
      {{"--slots"}, "quillmark-check: missing value for '--slots'\n"},
      {{"--shard", "3/2"}, "quillmark-check: wrong shard '3/2': K/N with 1 <= K <= N\n"},
      {{"--max-time", "-1"},
       "quillmark-check: wrong maximum time '-1': seconds, decimals allowed, 0 for no limit\n"},
      {{"--config", "none.ini"}, "quillmark-check: profile not found: \""},
      {{"--report", "r.txt"},
       "quillmark-check: --report needs --format, or a file ending in .jsonl or .csv\n"},
  };
  for (const auto& [flags, message] : cases) {
    SCOPED_TRACE(message);
    std::vector<std::string> arguments{list_};
    arguments.insert(arguments.end(), flags.begin(), flags.end());
    const test::Finished run = test::RunToEnd(Command(arguments));
    EXPECT_EQ(run.Code, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err.rfind(message, 0), 0u) << run.Err;
  }
  EXPECT_EQ(server_.Requests().size(), 0u);
  EXPECT_TRUE(ResultFiles(work_).empty());
}

// --output-dir follows the result files' rule for links: the user's own link is followed,
// another user's is refused before anything is sent. A folder that cannot be made says why
// in the system's words.
TEST_F(CheckProgramTest, OutputFolderThatCannotBeUsedIsRefused) {
  test::WriteBytes(list_, server_.Url("/200") + "\r\n");
  test::TempDir elsewhere;
  const std::string own = (work_ / "own").string(), foreign = (work_ / "foreign").string();
  fs::create_symlink(elsewhere / "", own);
  {
    const test::Finished run = test::RunToEnd(Command({"--output-dir", own + "/", list_}));
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(ResultFiles(elsewhere.Path()), (Files{{"urls-200.txt", {server_.Url("/200")}}}));
  }
  const std::vector<std::pair<std::string, std::string>> cases = {
      {list_ + "/out", "Cannot make the output folder \"" + list_ + "/out\": Not a directory"},
      {foreign,
       "Cannot use the output folder \"" + foreign + "\": a symbolic link of another user, not followed"},
  };
  fs::create_symlink(elsewhere / "", foreign);
  const bool foreignMade = ::lchown(foreign.c_str(), 65534, 65534) == 0;  // root only
  for (const auto& [folder, message] : cases) {
    SCOPED_TRACE(folder);
    if (folder == foreign && !foreignMade) {
      std::cout << "skipped: only root can give a link to another user\n";
      continue;
    }
    const test::Finished run = test::RunToEnd(Command({"--output-dir", folder, list_}));
    EXPECT_EQ(run.Code, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "quillmark-check: " + message + "\n");
  }
  EXPECT_EQ(server_.Requests().size(), 1u) << "only the run into the user's own link";
}

// A FIFO under a result file's name refuses the run before anything is sent: its open
// would wait for a reader, and no signal could end the run.
TEST_F(CheckProgramTest, FifoAsResultFileRefusesTheRun) {
  test::WriteBytes(list_, server_.Url("/200") + "\r\n");
  const std::string fifo = (work_ / "urls-200.txt").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const test::Finished run = test::RunToEnd(Command({list_}), kStopBound);
  EXPECT_EQ(run.Code, 1);
  EXPECT_EQ(LogMessages(run.Out),
            (std::vector<std::string>{
                kStartStop[0], "Unable to write file \"" + fifo + "\": not a regular file", kStartStop[1]}));
  EXPECT_TRUE(server_.Requests().empty());
}

// Before the run nothing is written that a stop could lose: a signal ends the program at
// once, also while it waits in the open of a FIFO named by --report for a reader.
TEST_F(CheckProgramTest, StopWhileTheReportWaitsForAReader) {
  test::WriteBytes(list_, server_.Url("/200") + "\r\n");
  const std::string fifo = (dir_.Path() / "records").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  test::ChildProcess child(Command({"--format", "jsonl", "--report", fifo, list_}));
  // Once the signal watcher runs, a signal is the program's to handle.
  const std::string tasks = "/proc/" + std::to_string(child.Pid()) + "/task";
  const auto bound = std::chrono::steady_clock::now() + kHang;
  std::error_code ec;
  auto threads = [&] { return std::distance(fs::directory_iterator(tasks, ec), fs::directory_iterator()); };
  while (threads() < 2 && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
  child.Signal(SIGTERM);

  EXPECT_EQ(child.WaitForExit(kStopBound), 130);
  EXPECT_EQ(child.Out(), "");
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_TRUE(ResultFiles(work_).empty());
}

// Records for a reader who has stopped reading (a full FIFO, a pager left open) hold the
// run up, as any writer is held; a stop must still end it at once.
TEST_F(CheckProgramTest, StopWhileTheRecordsWaitForTheirReader) {
  // Far more records than the FIFO holds: the program must come to wait in a write.
  std::vector<std::string> urls;
  for (int i = 0; i < 200; ++i)
    urls.push_back(server_.Url("/200/" + std::string(1500, 'a') + std::to_string(i)));
  test::WriteBytes(list_, Joined(urls));
  const std::string fifo = (dir_.Path() / "records").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // never read
  ASSERT_GE(reader, 0);
  test::ChildProcess child(Command({"--format", "jsonl", "--report", fifo, list_}));
  // Waiting: the FIFO is well filled and the program's main thread is inside a write.
  const std::string syscallFile = "/proc/" + std::to_string(child.Pid()) + "/syscall";
  const auto waitingInAWrite = [&] {
    int queued = 0;
    if (::ioctl(reader, FIONREAD, &queued) != 0 || queued < 32 * 1024) return false;
    std::ifstream syscall(syscallFile);
    long number = -1;
    return static_cast<bool>(syscall >> number) && number == SYS_write;
  };
  const auto bound = std::chrono::steady_clock::now() + kHang;
  while (!waitingInAWrite() && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
  ASSERT_TRUE(waitingInAWrite());
  child.Signal(SIGTERM);

  EXPECT_EQ(child.WaitForExit(kStopBound), 130) << child.Err();
  ::close(reader);
  EXPECT_NE(
      child.Err().find("the records could not be written to \"" + fifo + "\" (not read before the stop)"),
      std::string::npos)
      << child.Err();
  // What was recorded is in the result files, every line one of the list's.
  const Files files = ResultFiles(work_);
  ASSERT_EQ(files.size(), 1u);
  const std::vector<std::string>& recorded = files.at("urls-200.txt");
  EXPECT_FALSE(recorded.empty());
  for (const std::string& url : recorded)
    EXPECT_NE(std::find(urls.begin(), urls.end(), url), urls.end()) << url;
}

// A terminal that cannot redraw a line (TERM=dumb) gets plain progress lines; --no-progress
// shows none.
TEST_F(CheckProgramTest, PlainProgressOnADumbTerminal) {
  test::WriteBytes(list_, server_.Url("/held/1") + "\n" + server_.Url("/held/2") + "\n");
  {
    test::ChildProcess::Options command = Command({list_}, /*stderrOnTerminal=*/true);
    command.Environment.push_back("TERM=dumb");
    test::ChildProcess child(command);
    EXPECT_TRUE(child.WaitForErr("done 0  busy 2  0.0 URLs/s  0.0 %\r\n", kHang)) << child.Err();
    server_.OpenGate();
    EXPECT_EQ(child.WaitForExit(kHang), 0);
    EXPECT_EQ(child.Err().find('\x1b'), std::string::npos) << child.Err();
  }
  {
    fs::remove(work_ / "urls-200.txt");
    test::ChildProcess::Options command = Command({"--no-progress", list_}, /*stderrOnTerminal=*/true);
    const test::Finished run = test::RunToEnd(command);
    EXPECT_EQ(run.Code, 0);
    EXPECT_EQ(run.Err.find("URLs/s"), std::string::npos) << run.Err;
  }
}

// The profile's checking section decides whether a host's links keep their connections,
// and --keep-connections=0 or --polite goes over it for the run.
TEST_F(CheckProgramTest, CheckingFlagsOverTheProfilesSection) {
  struct Case {
    const char* Section;  // the profile's checking section, "" for none
    std::vector<std::string> Flags;
    bool Kept;
  } cases[] = {
      {"", {}, false},
      {"[Quillmark.Checking]\r\nKeepConnections=1\r\n", {}, true},
      {"[Quillmark.Checking]\r\nKeepConnections=1\r\n", {"--keep-connections=0"}, false},
      {"", {"--polite"}, true},
      {"", {"--keep-connections"}, true},
  };
  constexpr int kLinks = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Section) + (c.Flags.empty() ? "" : c.Flags.front()));
    test::LoopbackServer server([](test::Connection& connection) {
      while (!connection.ReadRequest().empty())
        if (!connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")) return;
    });
    test::WriteBytes(dir_.Path() / "quillmark.ini", ProfileText(Values({{4, "2"}})) + c.Section);
    std::string list;
    for (int i = 0; i < kLinks; ++i) list += server.Url("/" + std::to_string(i)) + "\n";
    test::WriteBytes(list_, list);
    std::vector<std::string> arguments = c.Flags;
    arguments.push_back("--fresh");
    arguments.push_back(list_);
    const test::Finished run = test::RunToEnd(Command(arguments));
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(ResultFiles(work_)["urls-200.txt"].size(), static_cast<std::size_t>(kLinks));
    if (c.Kept)
      EXPECT_LE(server.ConnectionCount(), 2u);
    else
      EXPECT_EQ(server.ConnectionCount(), static_cast<std::size_t>(kLinks));
  }
}

}  // namespace
}  // namespace qm
