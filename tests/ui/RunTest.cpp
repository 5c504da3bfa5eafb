#include <signal.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <regex>
#include <thread>

#include "common/StopSignals.h"
#include "settings/MessageTexts.h"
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

// The English language text with labels for all 14 rows (section 4 gives up six captions
// for them), so that the dump rows 8 to 13 are read by a run.
std::string EnglishShowingAllRows() {
  const Lines base = DefaultEnglishLocalization();
  Lines labels = LanguageSection(base, 2);
  for (int row = 8; row <= 13; ++row) labels.push_back("row " + std::to_string(row));
  Lines settingsCaptions = LanguageSection(base, 4);
  settingsCaptions.resize(settingsCaptions.size() - 6);
  std::string text = LanguageSeparator + "\r\n";
  for (const Lines& section : {LanguageSection(base, 1), labels, LanguageSection(base, 3), settingsCaptions,
                               LanguageSection(base, 5)}) {
    for (const std::string& line : section) text += line + "\r\n";
    text += LanguageSeparator + "\r\n";
  }
  return text;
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

// The run's steps: a WakeUp from a worker thread brings one at once, and the wait of a
// WakeAfter brings one when it is over, on a timer that fires on time; after the run's
// end no wait is left armed.
TEST(QtRunViewWait, StepsComeOnWakeUpsAndWhenTheWaitIsOver) {
  TfMain window;
  ParameterTable table;
  QtRunView view(window, table);
  int wakes = 0;
  view.OnWake = [&] { ++wakes; };
  const auto armedTimers = [&view] {
    QList<QAbstractEventDispatcher::TimerInfo> timers;
    for (const QTimer* t : view.findChildren<QTimer*>())
      timers += QAbstractEventDispatcher::instance()->registeredTimers(const_cast<QTimer*>(t));
    return timers;
  };

  view.WakeAfter(std::chrono::milliseconds(5000));
  const auto timers = armedTimers();
  ASSERT_EQ(timers.size(), 1);
  EXPECT_EQ(timers[0].interval, 5000);
  EXPECT_EQ(timers[0].timerType, Qt::PreciseTimer);  // a coarse one may fire 5% late

  // The worker wakes the view once the GUI thread is in its event loop; well before the
  // wait is over.
  std::promise<void> looping;
  std::thread worker([&view, inLoop = looping.get_future()] {
    inLoop.wait();
    view.WakeUp();
  });
  QTimer::singleShot(0, &view, [&looping] { looping.set_value(); });
  EXPECT_TRUE(QTest::qWaitFor([&] { return wakes == 1; }, 2500));
  worker.join();

  view.WakeAfter(std::chrono::milliseconds(20));  // nothing wakes it: the wait ends it
  EXPECT_TRUE(QTest::qWaitFor([&] { return wakes == 2; }, 5000));

  view.WakeAfter(std::chrono::milliseconds(5000));
  view.RunEnded(RunEnd{});
  EXPECT_TRUE(armedTimers().isEmpty());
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
  EXPECT_TRUE(QTest::qWaitFor([&] { return wakes >= 2; }, 2000));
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
  // F2 (or `press`): it returns at once, and the event loop runs until that run has ended.
  void RunWithF2(const std::function<void()>& press = {}) {
    QSignalSpy ended(&program_->View, &QtRunView::Ended);
    if (press)
      press();
    else
      Key(Qt::Key_F2);
    if (ended.count() == 0) {
      ASSERT_TRUE(ended.wait(60000)) << "the run did not end";
    }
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

  RunWithF2();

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
  RunWithF2();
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
  RunWithF2();
  const std::vector<std::string> log = LogMessages();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[2], "200: 1 -> " + Path("links-200.txt"));
  EXPECT_TRUE(std::regex_match(log[3], std::regex(R"(durée : \d+,\d\d s)"))) << log[3];
}

struct ProgressCase {
  const char* Language;
  const char* During;  // the panel while one link of four is done and three are held
  const char* After;   // the panel once the run has ended
};

void PrintTo(const ProgressCase& c, std::ostream* os) {
  *os << c.Language;
}

class ProgressPanelTest : public RunTest, public ::testing::WithParamInterface<ProgressCase> {};

// Beside the done count, the share of the list done and the time left at the speed so far
// while the run goes, its time once it has ended, in the language in effect; nothing
// before the first link is done, nor for a run that was refused.
TEST_P(ProgressPanelTest, ShareAndTimeLeftDuringTheRunItsTimeAfter) {
  const ProgressCase& c = GetParam();
  LoopbackServer server([](Connection& connection) {
    const std::string request = connection.ReadRequest();
    if (request.empty()) return;
    if (request.find("/quick") == std::string::npos && !connection.WaitForRelease()) return;
    connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    connection.Close();
  });
  // The quick link last: when it is done the whole list is read and three links are in
  // flight, a quarter of the list done.
  Prepare({server.Url("/held1"), server.Url("/held2"), server.Url("/held3"), server.Url("/quick")}, "4");
  Program& p = *program_;
  p.Lang.SetLanguage(c.Language);
  QLabel* panel = p.fMain.lProgress;

  Key(Qt::Key_F2);
  ASSERT_TRUE(p.Controller.ProcessingActive);
  EXPECT_EQ(panel->text().toStdString(), "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->text().isEmpty(); }, 30000)) << "no progress shown";
  EXPECT_TRUE(p.Controller.ProcessingActive);
  EXPECT_EQ(server.Requests().size(), 4u);
  const std::string during = panel->text().toStdString();
  EXPECT_TRUE(std::regex_match(during, std::regex(c.During))) << during;
  EXPECT_EQ(p.fMain.DoneCountPanel->text().toStdString(), "1");  // the done count stays beside it

  QSignalSpy ended(&p.View, &QtRunView::Ended);
  server.Release();
  ASSERT_TRUE(ended.wait(60000)) << "the run did not end";
  const std::string after = panel->text().toStdString();
  EXPECT_TRUE(std::regex_match(after, std::regex(c.After))) << after;

  p.Table.SetParamValue(4, "0");  // a run refused at once
  RunWithF2();
  EXPECT_EQ(panel->text().toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ProgressPanelTest,
    ::testing::Values(ProgressCase{"Eng", R"(25\.0 % · (\d+ s|\d+ min \d\d s|\d+ h \d\d min) left)",
                                   R"(done in (\d+ s|\d+ min \d\d s|\d+ h \d\d min))"},
                      ProgressCase{"Fre", R"(25,0 % · reste (\d+ s|\d+ min \d\d s|\d+ h \d\d min))",
                                   R"(terminé en (\d+ s|\d+ min \d\d s|\d+ h \d\d min))"},
                      ProgressCase{"Rus", R"(25,0 % · осталось (\d+ с|\d+ мин \d\d с|\d+ ч \d\d мин))",
                                   R"(готово за (\d+ с|\d+ мин \d\d с|\d+ ч \d\d мин))"}),
    [](const auto& info) { return std::string(info.param.Language); });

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
  RunWithF2(press);
  ASSERT_TRUE(QTest::qWaitFor([&] { return secondPressed; }, 30000));

  EXPECT_FALSE(p.Controller.ProcessingActive);
  EXPECT_EQ(server.Requests().size(), 5u) << "the second press sent the list again";
  EXPECT_EQ(Result("200"), server.Url("/fast") + "\r\n");
  EXPECT_EQ(LogCount(p.Texts.MessageText(6)), 1) << Log();
  EXPECT_EQ(LogCount(p.Texts.MessageText(7)), 1) << Log();
  EXPECT_EQ(LogCount("200: 1 -> " + Path("links-200.txt")), 1) << Log();

  server.Release();
  QTest::qWait(600);  // the press spacing: past the window of a repeated stop
  RunWithF2(press);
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
  RunWithF2();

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
  RunWithF2();

  EXPECT_FALSE(closedAtOnce);  // not before the run has ended
  EXPECT_TRUE(p.fMain.Closed());
  EXPECT_FALSE(p.Controller.ProcessingActive);
  EXPECT_NE(Log().find(p.Texts.MessageText(7)), std::string::npos);
  // Every url that was recorded is a whole line, and the profile was written.
  const std::string ok = Result("200");
  EXPECT_LT(LineCount(ok), 12);
  EXPECT_TRUE(ok.empty() || ok.substr(ok.size() - 2) == "\r\n");
  EXPECT_NE(ReadBytes(Path("run.ini")).find("[TApplication.fMain]"), std::string::npos);
}

// F2 returns to the event loop at once: while the run's links are held by the server,
// the window repaints, its timers fire and the settings window opens and closes.
TEST_F(RunTest, WindowStaysLiveWhileTheRunsLinksAreHeld) {
  LoopbackServer server(Answer(/*held=*/true));
  Prepare({server.Url("/a"), server.Url("/b"), server.Url("/c")});
  Program& p = *program_;

  Key(Qt::Key_F2);
  ASSERT_TRUE(p.Controller.ProcessingActive) << "F2 did not return before the run's end";
  EXPECT_EQ(MenuItemCaption(p.fMain.miStartProcessLinksList), p.Texts.MessageText(7));

  ASSERT_TRUE(QTest::qWaitFor([&] { return server.Requests().size() == 2; }, 30000));
  struct PaintCounter : QObject {
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      Paints += e->type() == QEvent::Paint;
      return false;
    }
  } counter;
  p.fMain.mLog->viewport()->installEventFilter(&counter);
  p.fMain.mLog->viewport()->update();
  bool timerFired = false;
  QTimer::singleShot(0, &p.fMain, [&] { timerFired = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return counter.Paints > 0 && timerFired; }, 30000));
  Key(Qt::Key_F3);
  EXPECT_TRUE(p.FormSettings.isVisible());
  Key(Qt::Key_F3);
  EXPECT_FALSE(p.FormSettings.isVisible());
  EXPECT_TRUE(p.Controller.ProcessingActive);
  EXPECT_EQ(server.Requests().size(), 2u);
  p.fMain.mLog->viewport()->removeEventFilter(&counter);

  QSignalSpy ended(&p.View, &QtRunView::Ended);
  server.Release();
  ASSERT_TRUE(ended.wait(60000));
  EXPECT_EQ(LineCount(Result("200")), 3);
}

// F10 during a run: the close waits for the run, which it stops, without a loop nested
// in F2 (whose handler has returned); then the profile is saved and the event loop, the
// program's, ends with code 0.
TEST_F(RunTest, F10DuringARunStopsItThenSavesAndCloses) {
  LoopbackServer server(Answer(/*held=*/true));
  std::vector<std::string> urls;
  for (int i = 0; i < 12; ++i) urls.push_back(server.Url("/slow" + std::to_string(i)));
  Prepare(urls);
  Program& p = *program_;
  p.Table.SetParamValue(3, "4321");

  bool f2Returned = false;
  bool closedAtOnce = true;
  WhenRequested close(server, 2, [&] {
    EXPECT_TRUE(f2Returned) << "the run is inside F2's handler";
    Key(Qt::Key_F10);
    closedAtOnce = p.fMain.Closed();
    EXPECT_TRUE(p.Controller.ProcessingActive);
    server.Release();
  });
  QTimer::singleShot(0, &p.fMain, [&] {
    Key(Qt::Key_F2);
    f2Returned = true;
  });
  const int code = QCoreApplication::exec();

  EXPECT_EQ(code, 0);
  EXPECT_FALSE(closedAtOnce);  // not before the run has ended
  EXPECT_TRUE(p.fMain.Closed());
  EXPECT_FALSE(p.Controller.ProcessingActive);
  EXPECT_EQ(p.Controller.LastRunEnd().Kind, RunEndKind::Stopped);
  EXPECT_NE(Log().find(p.Texts.MessageText(7)), std::string::npos);
  // Every url that was recorded is a whole line, and the profile was written.
  const std::string ok = Result("200");
  EXPECT_LT(LineCount(ok), 12);
  EXPECT_TRUE(ok.empty() || ok.substr(ok.size() - 2) == "\r\n");
  EXPECT_NE(ReadBytes(Path("run.ini")).find("ParameterItem4=4321\r\n"), std::string::npos);
}

// A worker's failure (its request dump cannot be written) ends the run once the link that
// had ended is recorded; the window then shows the failure's message in its box, from the
// event loop, and the program ends with code 1 without saving the profile.
TEST_F(RunTest, WorkerFailureShowsTheBoxAndEndsWithCode1) {
  LoopbackServer server(Answer());
  std::filesystem::create_directories(Path("dumps/2.txt"));  // row 2's request dump
  WriteBytes(Path("links.txt"),
             server.Url("/a") + "\r\n" + server.Url("/b") + "\r\n" + server.Url("/c") + "\r\n");
  WriteBytes(Path("all-rows.lng"), EnglishShowingAllRows());
  WriteProfile(
      "run.ini",
      {{1, Path("all-rows.lng")}, {2, Path("links.txt")}, {4, "1"}, {8, Path("dumps/%2:s.txt")}, {11, "1"}});
  Start({"-profile=run.ini"});
  ShowMain();
  Program& p = *program_;
  p.Table.SetParamValue(3, "4321");
  const std::string profile = ReadBytes(Path("run.ini"));
  std::vector<std::string> boxes;
  bool f2Returned = false;
  p.View.ShowFailure = [&](const std::string& message) {
    EXPECT_TRUE(f2Returned) << "the box is inside F2's handler";
    EXPECT_FALSE(p.Controller.ProcessingActive);
    EXPECT_EQ(Result("200"), server.Url("/a") + "\r\n") << "the link that had ended is not recorded";
    boxes.push_back(message);
    p.fMain.close();  // a signal while the box is up: the box decides
  };
  QTimer::singleShot(0, &p.fMain, [&] {
    Key(Qt::Key_F2);
    f2Returned = true;
  });
  const int code = QCoreApplication::exec();

  EXPECT_EQ(code, 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("FileError with message", 0), 0u) << boxes[0];
  EXPECT_EQ(server.Requests().size(), 1u) << "a link was started after the failure";
  EXPECT_EQ(Result("error"), "");
  EXPECT_FALSE(p.fMain.Closed());
  EXPECT_EQ(ReadBytes(Path("run.ini")), profile);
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
  RunWithF2();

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
