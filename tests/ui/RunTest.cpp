#include <signal.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <regex>
#include <thread>

#include "common/StopSignals.h"
#include "tests/support/LoopbackServer.h"
#include "tests/ui/UiTest.h"

namespace qm::test {
namespace {

int LineCount(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// Answers 404 for paths with "missing", else 200; when held, only once the test has
// released the server, so that the run's exchanges stay in flight until then.
LoopbackServer::Script Answer(bool held = false) {
  return [held](Connection& c) {
    const std::string request = c.ReadRequest();
    if (request.empty() || (held && !c.WaitForRelease())) return;
    const bool missing = request.find("missing") != std::string::npos;
    c.Send(missing ? "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                   : "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    c.Close();
  };
}

// Runs action once on the GUI thread as soon as the server has recorded `count`
// requests, that is while a run has that many exchanges in flight. Checked from the
// event loop that the run keeps turning.
class WhenRequested {
 public:
  WhenRequested(const LoopbackServer& server, std::size_t count, std::function<void()> action) {
    QObject::connect(&poll_, &QTimer::timeout, [this, &server, count, action = std::move(action)] {
      if (server.Requests().size() < count) return;
      poll_.stop();
      action();
    });
    poll_.start(10);
  }

 private:
  QTimer poll_;
};

// The run's idle wait: bounded by a timer that fires on time, ended early by a WakeUp
// from a worker thread, whether it comes before or during the wait.
TEST(QtRunViewWait, BoundedAndEndedByWakeUps) {
  TfMain window;
  ParameterTable table;
  QtRunView view(window, table);
  int wakes = 0;
  QList<QAbstractEventDispatcher::TimerInfo> timers;
  view.OnWake = [&] {
    ++wakes;
    for (const QTimer* t : view.findChildren<QTimer*>())
      timers += QAbstractEventDispatcher::instance()->registeredTimers(const_cast<QTimer*>(t));
  };

  view.WakeUp();  // before the wait: runs at once, while the bound is armed
  QElapsedTimer clock;
  clock.start();
  view.ProcessPendingEvents(5000);
  EXPECT_EQ(wakes, 1);
  EXPECT_LT(clock.elapsed(), 2500);
  ASSERT_EQ(timers.size(), 1);
  EXPECT_EQ(timers[0].interval, 5000);
  EXPECT_EQ(timers[0].timerType, Qt::PreciseTimer);  // a coarse one may fire 5% late

  // The worker wakes the view once the GUI thread is inside the next wait.
  std::promise<void> waiting;
  std::thread worker([&view, inWait = waiting.get_future()] {
    inWait.wait();
    view.WakeUp();
  });
  QTimer::singleShot(0, &view, [&waiting] { waiting.set_value(); });
  clock.start();
  while (wakes < 2 && clock.elapsed() < 5000) view.ProcessPendingEvents(5000);
  worker.join();
  EXPECT_EQ(wakes, 2);
  EXPECT_LT(clock.elapsed(), 2500);
}

// Wake-ups that come while one is queued share its call; one that comes while that call
// runs gets a call of its own, so an action queued then is never stranded.
TEST(QtRunViewWait, WakeUpsShareOneCallButNoneIsLost) {
  TfMain window;
  ParameterTable table;
  QtRunView view(window, table);
  int wakes = 0;
  view.OnWake = [&] {
    if (++wakes == 1) view.WakeUp();  // a worker queues an action during the first call
  };
  view.WakeUp();
  view.WakeUp();
  view.WakeUp();
  QElapsedTimer clock;
  clock.start();
  while (wakes < 2 && clock.elapsed() < 2000) view.ProcessPendingEvents(100);
  QCoreApplication::processEvents();
  EXPECT_EQ(wakes, 2);
}

class RunTest : public UiTest {
 protected:
  // A list of urls and a profile that points at it, then start-up with that profile.
  void Prepare(const std::vector<std::string>& urls, const std::string& threads = "2") {
    std::string list;
    for (const auto& u : urls) list += u + "\r\n";
    WriteBytes(Path("links.txt"), list);
    WriteProfile("run.ini", {{2, Path("links.txt")}, {4, threads}});
    Start({"-profile=run.ini"});
    ShowMain();
  }
  std::string Log() { return program_->fMain.mLog->toPlainText().toStdString(); }
  // The log's messages without their time stamps (whose form is checked here).
  std::vector<std::string> LogMessages() {
    static const std::regex kStamped(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d: (.*)$)");
    std::vector<std::string> messages;
    for (const QString& line : program_->fMain.mLog->toPlainText().split('\n')) {
      const std::string text = line.toStdString();
      std::smatch m;
      EXPECT_TRUE(std::regex_match(text, m, kStamped)) << text;
      messages.push_back(m.size() > 1 ? m[1].str() : text);
    }
    return messages;
  }
  int LogCount(const std::string& message) {
    const std::vector<std::string> messages = LogMessages();
    return static_cast<int>(std::count(messages.begin(), messages.end(), message));
  }
  std::string Result(const std::string& status) { return ReadBytes(Path("links-" + status + ".txt")); }
};

TEST_F(RunTest, F2ChecksTheListIntoResultFiles) {
  LoopbackServer server(Answer());
  const std::string refused = "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/";
  Prepare({server.Url("/a"), server.Url("/missing"), "", refused, server.Url("/b")});
  Program& p = *program_;

  Key(Qt::Key_F2);  // returns when the run has ended

  EXPECT_FALSE(p.Controller.ProcessingActive);
  const std::string ok = Result("200");
  EXPECT_EQ(LineCount(ok), 2) << ok;
  EXPECT_NE(ok.find(server.Url("/a") + "\r\n"), std::string::npos) << ok;
  EXPECT_NE(ok.find(server.Url("/b") + "\r\n"), std::string::npos) << ok;
  EXPECT_EQ(Result("404"), server.Url("/missing") + "\r\n");
  EXPECT_EQ(Result("error"), refused + "\r\n");
  EXPECT_EQ(p.View.DoneCount(), 4u);
  EXPECT_EQ(p.fMain.DoneCountPanel->text().toStdString(), "4");
  EXPECT_EQ(p.View.BusyPosition(), 0);
  // After the stop line, as the batch program's summary: each outcome with its count and
  // result file, then the time.
  std::vector<std::string> log = LogMessages();
  ASSERT_EQ(log.size(), 6u);
  EXPECT_TRUE(std::regex_match(log.back(), std::regex(R"(elapsed: \d+\.\d\d s)"))) << log.back();
  log.pop_back();
  EXPECT_EQ(log, (std::vector<std::string>{
                     p.Texts.MessageText(6), p.Texts.MessageText(7), "200: 2 -> " + Path("links-200.txt"),
                     "404: 1 -> " + Path("links-404.txt"), "error: 1 -> " + Path("links-error.txt")}));
  EXPECT_EQ(MenuItemCaption(p.fMain.miStartProcessLinksList), p.Texts.MessageText(6));

  // A run that is refused reports no outcomes; a value it read as its default shows so.
  p.Table.SetParamValue(3, "word");
  p.Table.SetParamValue(4, "0");
  p.fMain.mLog->clear();
  Key(Qt::Key_F2);
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{p.Texts.MessageText(6), "Wrong threads count",
                                                     p.Texts.MessageText(7)}));
  EXPECT_EQ(p.Table.sg->Cell(1, 3), "5000");
  EXPECT_EQ(p.Table.sg->Cell(1, 4), "0");
}

// The summary speaks the built-in language in effect.
TEST_F(RunTest, SummaryTimeInTheLanguageInEffect) {
  LoopbackServer server(Answer());
  Prepare({server.Url("/a")});
  Program& p = *program_;
  p.Lang.SetLanguage("Fre");
  Key(Qt::Key_F2);
  const std::vector<std::string> log = LogMessages();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[2], "200: 1 -> " + Path("links-200.txt"));
  EXPECT_TRUE(std::regex_match(log[3], std::regex(R"(durée : \d+,\d\d s)"))) << log[3];
}

struct PressCase {
  const char* Name;
  bool Menu;      // the menu item instead of F2
  int SpacingMs;  // between the press that stops and the next one
};

void PrintTo(const PressCase& c, std::ostream* os) {
  *os << c.Name;
}

class DoublePressTest : public RunTest, public ::testing::WithParamInterface<PressCase> {};

// F2 (or the menu item) twice quickly during a run stops it once: the second press comes
// while the run ends or just after it, and starts nothing. A press later starts a new run.
TEST_P(DoublePressTest, QuickSecondPressStartsNoRun) {
  const PressCase& c = GetParam();
  LoopbackServer server([](Connection& connection) {
    const std::string request = connection.ReadRequest();
    if (request.empty() || (request.find(" /slow") != std::string::npos && !connection.WaitForRelease()))
      return;
    connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    connection.Close();
  });
  std::vector<std::string> urls{server.Url("/fast")};
  for (int i = 1; i <= 4; ++i) urls.push_back(server.Url("/slow" + std::to_string(i)));
  Prepare(urls, "4");
  Program& p = *program_;
  const auto press = [&] {
    if (c.Menu)
      p.fMain.miStartProcessLinksList->trigger();
    else
      Key(Qt::Key_F2);
  };

  bool secondPressed = false;
  WhenRequested stop(server, 5, [&] {  // /fast recorded, the four slow links in flight
    press();
    QTimer::singleShot(c.SpacingMs, &p.fMain, [&] {
      press();
      secondPressed = true;
    });
  });
  // A second round would wait for answers held for ever: let it end, so the checks fail.
  WhenRequested secondRound(server, 6, [&] { server.Release(); });
  press();  // returns when the run has ended
  ASSERT_TRUE(QTest::qWaitFor([&] { return secondPressed; }, 30000));

  EXPECT_FALSE(p.Controller.ProcessingActive);
  EXPECT_EQ(server.Requests().size(), 5u) << "the second press sent the list again";
  EXPECT_EQ(Result("200"), server.Url("/fast") + "\r\n");
  EXPECT_EQ(LogCount(p.Texts.MessageText(6)), 1) << Log();
  EXPECT_EQ(LogCount(p.Texts.MessageText(7)), 1) << Log();
  EXPECT_EQ(LogCount("200: 1 -> " + Path("links-200.txt")), 1) << Log();

  server.Release();
  QTest::qWait(600);  // the press spacing: past the window of a repeated stop
  press();
  EXPECT_EQ(server.Requests().size(), 10u);
  EXPECT_EQ(LineCount(Result("200")), 6);
  EXPECT_EQ(LogCount(p.Texts.MessageText(6)), 2) << Log();
}

INSTANTIATE_TEST_SUITE_P(Presses, DoublePressTest,
                         ::testing::Values(PressCase{"F2_12ms", false, 12}, PressCase{"F2_150ms", false, 150},
                                           PressCase{"MenuItem_150ms", true, 150}),
                         [](const auto& info) { return std::string(info.param.Name); });

// "Open Results Folder" opens the folder of the list in row 2, where its result files go;
// a folder that is not there, or that the desktop cannot open, is reported.
TEST_F(RunTest, OpenResultsFolderOpensTheListsFolder) {
  Prepare({});
  Program& p = *program_;
  std::vector<std::string> opened;
  bool opens = true;
  p.OpenFolder = [&](const std::string& folder) {
    opened.push_back(folder);
    return opens;
  };
  struct Case {
    std::string List;
    bool Opens;
    std::string Opened;  // "" when nothing may be opened
    std::string Error;
  } cases[] = {
      {Path("links.txt"), true, dir_.Path().string(), ""},
      {Path("no such folder/links.txt"), true, "",
       "Cannot open the folder \"" + Path("no such folder") + "\""},
      {Path("links.txt"), false, dir_.Path().string(),
       "Cannot open the folder \"" + dir_.Path().string() + "\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.List);
    opened.clear();
    errors_.clear();
    opens = c.Opens;
    p.Table.SetParamValue(2, c.List);
    p.fMain.miOpenResultsFolder->trigger();
    EXPECT_EQ(opened, c.Opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Opened});
    EXPECT_EQ(errors_, c.Error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Error});
  }

  // A relative list name is found from the current folder, as a run finds it.
  opened.clear();
  opens = true;
  p.Table.SetParamValue(2, "ListOfURLs.txt");
  p.fMain.miOpenResultsFolder->trigger();
  EXPECT_EQ(opened, std::vector<std::string>{std::filesystem::current_path().string()});
}

TEST_F(RunTest, F2DuringARunStopsIt) {
  LoopbackServer server(Answer(/*held=*/true));
  std::vector<std::string> urls;
  for (int i = 0; i < 12; ++i) urls.push_back(server.Url("/slow" + std::to_string(i)));
  Prepare(urls);
  Program& p = *program_;

  std::string captionDuringRun;
  WhenRequested stop(server, 1, [&] {
    captionDuringRun = MenuItemCaption(p.fMain.miStartProcessLinksList);
    Key(Qt::Key_F2);
    server.Release();  // the exchanges in flight end after the stop
  });
  Key(Qt::Key_F2);

  EXPECT_EQ(captionDuringRun, p.Texts.MessageText(7));
  EXPECT_FALSE(p.Controller.ProcessingActive);
  EXPECT_LT(LineCount(Result("200")), 12);
  EXPECT_NE(Log().find(p.Texts.MessageText(7)), std::string::npos);
  EXPECT_EQ(MenuItemCaption(p.fMain.miStartProcessLinksList), p.Texts.MessageText(6));
  EXPECT_FALSE(p.fMain.Closed());
}

TEST_F(RunTest, ClosingDuringARunStopsItThenSavesAndCloses) {
  LoopbackServer server(Answer(/*held=*/true));
  std::vector<std::string> urls;
  for (int i = 0; i < 12; ++i) urls.push_back(server.Url("/slow" + std::to_string(i)));
  Prepare(urls);
  Program& p = *program_;

  bool closedAtOnce = true;
  WhenRequested close(server, 1, [&] {
    p.fMain.close();
    closedAtOnce = p.fMain.Closed();
    server.Release();
  });
  Key(Qt::Key_F2);

  EXPECT_FALSE(closedAtOnce);  // not while the run's loop is still on the stack
  EXPECT_TRUE(p.fMain.Closed());
  EXPECT_FALSE(p.Controller.ProcessingActive);
  EXPECT_NE(Log().find(p.Texts.MessageText(7)), std::string::npos);
  // Every url that was recorded is a whole line, and the profile was written.
  const std::string ok = Result("200");
  EXPECT_LT(LineCount(ok), 12);
  EXPECT_TRUE(ok.empty() || ok.substr(ok.size() - 2) == "\r\n");
  EXPECT_NE(ReadBytes(Path("run.ini")).find("[TApplication.fMain]"), std::string::npos);
}

// The program clears its callback on the StopSignals when TearDown destroys it, so they
// must outlive the test body.
class SignalRunTest : public RunTest {
 protected:
  StopSignals stopSignals_;
};

// SIGTERM (a logout, kill) closes the window as F10 does: the run stops with its stop
// line, the profile is saved and the event loop, the program's, ends with code 0.
TEST_F(SignalRunTest, SigtermDuringARunStopsSavesAndQuits) {
  LoopbackServer server(Answer(/*held=*/true));
  std::vector<std::string> urls;
  for (int i = 0; i < 12; ++i) urls.push_back(server.Url("/slow" + std::to_string(i)));
  Prepare(urls);
  Program& p = *program_;
  p.CloseOnSignals(stopSignals_);
  p.Table.SetParamValue(3, "4444");

  WhenRequested term(server, 1, [&] { ::kill(::getpid(), SIGTERM); });
  QTimer::singleShot(0, &p.fMain, [&] { Key(Qt::Key_F2); });
  const int code = QCoreApplication::exec();
  server.Release();

  EXPECT_EQ(code, 0);
  EXPECT_EQ(StopSignals::Count(), 1);
  EXPECT_TRUE(p.fMain.Closed());
  EXPECT_FALSE(p.Controller.ProcessingActive);
  EXPECT_NE(Log().find(p.Texts.MessageText(7)), std::string::npos) << Log();
  EXPECT_LT(LineCount(Result("200")), 12);
  EXPECT_NE(ReadBytes(Path("run.ini")).find("ParameterItem4=4444\r\n"), std::string::npos);
}

// Closing the window while every worker hangs on a dripping server: the exchanges are
// aborted, the run ends at once without recording them, and the window closes.
TEST_F(RunTest, ClosingDuringARunAbortsTheExchangesInFlight) {
  LoopbackServer server([](Connection& c) {
    if (c.ReadRequest().empty()) return;
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
    for (int i = 0; i < 150 && c.Send("x"); ++i) c.ReadSome(100);  // 15 s at most
  });
  std::string list;
  for (int i = 0; i < 6; ++i) list += server.Url("/drip" + std::to_string(i)) + "\r\n";
  WriteBytes(Path("links.txt"), list);
  WriteProfile("run.ini", {{2, Path("links.txt")}, {4, "4"}, {5, "GET"}});
  Start({"-profile=run.ini"});
  ShowMain();
  Program& p = *program_;

  QElapsedTimer sinceClose;
  WhenRequested close(server, 4, [&] {  // every slot's request is in flight
    sinceClose.start();
    p.fMain.close();
  });
  Key(Qt::Key_F2);

  ASSERT_TRUE(sinceClose.isValid());
  EXPECT_LT(sinceClose.elapsed(), 5000) << "the close waited for the exchanges in flight";
  EXPECT_TRUE(p.fMain.Closed());
  EXPECT_FALSE(p.Controller.ProcessingActive);
  EXPECT_EQ(server.Requests().size(), 4u);
  EXPECT_EQ(Result("200"), "");
  EXPECT_EQ(Result("error"), "");
}

}  // namespace
}  // namespace qm::test
