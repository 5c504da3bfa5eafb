// quillmark-check as a user runs it: the real executable, copied into a folder of its
// own (its profile sits beside it), against loopback servers.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <string>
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
// milliseconds. Counts the requests it has read, so tests can wait for them.
class TestServer {
 public:
  TestServer() : server_([this](test::Connection& c) { Serve(c); }) {}

  std::string Url(const std::string& path) const { return server_.Url(path); }
  std::uint16_t Port() const { return server_.Port(); }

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
      changed_.notify_all();
    }
    const std::string target = request.substr(request.find(' ') + 1);
    if (target.rfind("/hang", 0) == 0) {
      c.SleepMs(600000);  // returns when the server ends
      return;
    }
    if (target.rfind("/held", 0) == 0 && !c.WaitForRelease()) return;
    if (target.rfind("/slow/", 0) == 0) c.SleepMs(std::atoi(target.c_str() + 6));
    std::string code = "200";
    for (const char* candidate : {"301", "404", "500"})
      if (target.rfind(std::string("/") + candidate, 0) == 0) code = candidate;
    c.Send("HTTP/1.1 " + code + " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    c.Close();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t requests_ = 0;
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
    return {arguments, work_.string(), stderrOnTerminal, 0, {"XDG_CONFIG_HOME=" + dir_ / "config"}};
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
    controller.ProcessLinksList(settings);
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
              (std::vector<std::string>{kStartStop[0], "File \"missing.txt\" not found", kStartStop[1]}));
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

// As in the window, -parameters= only changes a profile that exists; the batch program
// says so instead of running silently with other values than typed.
TEST_F(CheckProgramTest, ParametersWithoutAProfileAreNotAppliedAndSaidSo) {
  test::WriteBytes(list_, server_.Url("/200") + "\r\n");
  const test::Finished run = test::RunToEnd(Command({"-parameters=4=0", list_}));
  EXPECT_EQ(run.Code, 0);  // a thread count of 0 would have failed the validation
  EXPECT_EQ(LogMessages(run.Out), kStartStop);
  EXPECT_NE(run.Err.find("-parameters= is not applied"), std::string::npos) << run.Err;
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
  EXPECT_EQ(run.Out.rfind("Usage: quillmark-check [OPTION]... [LIST_FILE]\n", 0), 0u) << run.Out;
  for (const std::string& text : std::vector<std::string>{
           "-profile=NAME", "-parameters=", "-delimiters=XY", "-dump_default_language",
           "(default: " + profile + ")", "\n  0    ", "\n  2    ", "\n  1    ", "\n  130  "})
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

}  // namespace
}  // namespace qm
