/*
 * These tests run a real list of links against a loopback server, then read the outcome back
 * through the results panel. A test writes a list and a profile with Prepare, starts a run with F2
 * and waits for its end, so the table is complete before anything is compared. Expectations are
 * checked on two levels: the text of the rows the view shows, after filtering and sorting, and the
 * typed fields of the store behind the model. The last test starts no run and checks the panel's
 * texts as the language changes.
 */
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QUrl>
#include <map>
#include <set>

#include "common/Files.h"
#include "tests/support/LoopbackServer.h"
#include "tests/ui/UiTest.h"
#include "ui/ResultsFilter.h"
#include "ui/ResultsModel.h"
#include "ui/ResultsPanel.h"

namespace qm::test {
namespace {

class ResultsTest : public UiTest {
 protected:
  // The list and the profile must be on disk before Start, which is given the profile by name. The
  // pairs are parameter rows and values: row 2 the list, row 3 the timeout in milliseconds, row 4
  // the thread count.
  void Prepare(const std::vector<std::string>& urls, const std::string& timeout = "5000",
               const std::string& threads = "3") {
    std::string list;
    for (const auto& u : urls) list += u + "\r\n";
    WriteBytes(Path("links.txt"), list);
    WriteProfile("run.ini", {{2, Path("links.txt")}, {3, timeout}, {4, threads}});
    Start({"-profile=run.ini"});
    ShowMain();
  }
  ResultsPanel& Panel() { return *program_->fMain.Results; }
  // F2, which returns at once; the run goes on in the event loop until it ends.
  void RunWithF2() {
    // The spy is attached before the key press, so an end signalled while the key is still being
    // handled is counted too.
    QSignalSpy ended(&program_->View, &QtRunView::Ended);
    Key(Qt::Key_F2);
    // Waiting after the signal has already come would wait for a second one and fail after 60
    // seconds. The assertion leaves only this helper; the calling test goes on.
    if (ended.count() == 0) {
      ASSERT_TRUE(ended.wait(60000)) << "the run did not end";
    }
  }
  // The rows shown, each as its cells joined by '|', in the order shown.
  std::vector<std::string> Shown() {
    const QAbstractItemModel* m = Panel().tvResults->model();
    std::vector<std::string> rows;
    for (int r = 0; r < m->rowCount(); ++r) {
      QStringList cells;
      // The time cell differs from run to run, so it is left out to keep rows comparable. Four
      // cells remain, and a link without a redirect target ends in a bare separator, as in
      // "200|OK|".
      for (int c = 0; c < m->columnCount(); ++c)
        if (c != ResultsModel::ColumnTime) cells << m->index(r, c).data().toString();
      rows.push_back(cells.join('|').toStdString());
    }
    return rows;
  }
  // Takes a copy, so the caller's rows keep their order. Links are checked on several threads and
  // may finish in any order, so both sides of a comparison are sorted.
  std::vector<std::string> Sorted(std::vector<std::string> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  std::vector<std::string> ComboItems() {
    std::vector<std::string> items;
    for (int i = 0; i < Panel().cbOutcomeFilter->count(); ++i)
      items.push_back(Panel().cbOutcomeFilter->itemText(i).toStdString());
    return items;
  }
  // Entries carry a count, so they are found by their start: "error" picks "error (2)". The first
  // match wins. Without a match the test is marked failed but continues with the old choice.
  void ChooseOutcome(const std::string& prefix) {
    QComboBox* cb = Panel().cbOutcomeFilter;
    for (int i = 0; i < cb->count(); ++i)
      if (cb->itemText(i).startsWith(QString::fromStdString(prefix))) {
        cb->setCurrentIndex(i);
        return;
      }
    ADD_FAILURE() << "no entry " << prefix;
  }
  // Row numbers count in the order shown, after filter and sort. The list must not be empty, as
  // its first entry becomes the current row.
  void SelectShownRows(std::initializer_list<int> rows) {
    QTableView* tv = Panel().tvResults;
    tv->clearSelection();
    // NoUpdate moves the current row without touching the selection, which the loop below builds
    // up row by row.
    tv->selectionModel()->setCurrentIndex(tv->model()->index(*rows.begin(), 0),
                                          QItemSelectionModel::NoUpdate);
    for (int r : rows)
      tv->selectionModel()->select(tv->model()->index(r, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
};

// Answers 404 for /missing, a redirect for /moved, nothing at all for /silent (until the
// server stops), 200 otherwise.
void Serve(Connection& c) {
  const std::string request = c.ReadRequest();
  if (request.empty()) return;
  if (request.find(" /silent") != std::string::npos) {
    // Holding the connection open without an answer is what makes the client run into its timeout.
    c.WaitForRelease();
    return;
  }
  if (request.find(" /missing") != std::string::npos)
    c.Send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  else if (request.find(" /moved") != std::string::npos)
    c.Send(
        "HTTP/1.1 301 Moved Permanently\r\nLocation: http://127.0.0.1:9/new\r\nContent-Length: 0\r\n"
        "Connection: close\r\n\r\n");
  else
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  c.Close();
}

TEST_F(ResultsTest, TableHoldsEachLinkWithItsOutcomeAndReason) {
  LoopbackServer server(Serve);
  const std::string refused = "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/";
  // The short timeout of 700 ms applies to every link here, but only /silent is meant to reach it.
  Prepare({server.Url("/a"), server.Url("/missing"), refused, server.Url("/silent"), server.Url("/moved"),
           server.Url("/b")},
          "700");
  Program& p = *program_;
  RunWithF2();
  // Released only after the run: an earlier release would end the wait that keeps /silent
  // unanswered.
  server.Release();

  EXPECT_EQ(Sorted(Shown()), Sorted({
                                 server.Url("/a") + "|200|OK|",
                                 server.Url("/missing") + "|404|Not Found|",
                                 refused + "|error|Connection refused|",
                                 server.Url("/silent") + "|error|Connection timed out|",
                                 server.Url("/moved") + "|301|Moved Permanently|http://127.0.0.1:9/new",
                                 server.Url("/b") + "|200|OK|",
                             }));
  const ResultStore& store = Panel().Model().Store();
  for (std::size_t row = 0; row < store.Size(); ++row) {
    SCOPED_TRACE(store.Url(row));
    if (store.Url(row) == server.Url("/silent")) {
      EXPECT_EQ(store.Kind(row), OutcomeKind::TimedOut);
      EXPECT_GE(store.ElapsedMs(row), 600u);  // the timeout, not a quick failure
    }
    // The file name follows the status, so /missing belongs to links-404.txt and both failures
    // share links-error.txt.
    EXPECT_EQ(store.ResultFile(row), Path("links-" + StatusName(store.StatusCode(row)) + ".txt"));
  }
  // Statuses come in ascending order with the failures last, and the counts add up to the total: 2
  // + 1 + 1 + 2 = 6.
  EXPECT_EQ(ComboItems(),
            (std::vector<std::string>{"All (6)", "200 (2)", "301 (1)", "404 (1)", "error (2)"}));

  // The outcome filter, the text filter, and both together.
  ChooseOutcome("error");
  EXPECT_EQ(Sorted(Shown()), Sorted({refused + "|error|Connection refused|",
                                     server.Url("/silent") + "|error|Connection timed out|"}));
  // The outcome filter is still on "error", so both filters apply and two rows become one.
  Panel().edFilter->setText("REFUSED");  // a reason, letter case aside
  EXPECT_EQ(Shown(), (std::vector<std::string>{refused + "|error|Connection refused|"}));
  ChooseOutcome("All");
  Panel().edFilter->setText(":9/new");  // a redirect target
  EXPECT_EQ(Shown(), (std::vector<std::string>{server.Url("/moved") +
                                               "|301|Moved Permanently|http://127.0.0.1:9/new"}));
  Panel().edFilter->setText("/b");  // a URL
  EXPECT_EQ(Shown(), (std::vector<std::string>{server.Url("/b") + "|200|OK|"}));
  Panel().edFilter->clear();
  EXPECT_EQ(Shown().size(), 6u);

  // Sorting by outcome: statuses in order, then the failures; by URL.
  Panel().tvResults->sortByColumn(ResultsModel::ColumnOutcome, Qt::AscendingOrder);
  std::vector<std::string> outcomes;
  // Three characters after the first separator are enough to tell outcomes apart; "error" is cut
  // to "err".
  for (const std::string& row : Shown()) outcomes.push_back(row.substr(row.find('|') + 1, 3));
  EXPECT_EQ(outcomes, (std::vector<std::string>{"200", "200", "301", "404", "err", "err"}));
  Panel().tvResults->sortByColumn(ResultsModel::ColumnUrl, Qt::DescendingOrder);
  std::vector<std::string> shown = Shown();
  // Each row starts with its URL, so descending order shows as ascending order when read from the
  // back.
  EXPECT_TRUE(std::is_sorted(shown.rbegin(), shown.rend())) << shown.front();

  // Copying the selected rows' URLs, in the order shown; the rows as text.
  SelectShownRows({0, 2});
  Panel().miCopyUrls->trigger();
  // Works on the rows captured after the sort, so the expected URLs follow the order on screen.
  const auto url = [&](int r) {
    return shown[static_cast<size_t>(r)].substr(0, shown[static_cast<size_t>(r)].find('|'));
  };
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), url(0) + "\n" + url(2) + "\n");
  Panel().edFilter->setText("missing");
  SelectShownRows({0});
  Panel().miCopyRows->trigger();
  const std::string copied = QApplication::clipboard()->text().toStdString();
  EXPECT_EQ(copied.substr(0, copied.find('\t')), server.Url("/missing"));
  // Cells are separated by tabs. Only the stable ones are checked, since the time that follows
  // varies.
  EXPECT_NE(copied.find("\t404\tNot Found\t"), std::string::npos) << copied;

  // Opening the current row's URL and its result file; a failure is reported.
  std::vector<QUrl> opened;
  // Captured by reference, so changing it later makes the same callback report a failure.
  bool opens = true;
  Panel().OpenLink = [&](const QUrl& u) {
    opened.push_back(u);
    return opens;
  };
  Panel().miOpenUrl->trigger();
  Panel().miOpenResultFile->trigger();
  // Both actions go through the one callback, the result file as a local file URL.
  EXPECT_EQ(opened, (std::vector<QUrl>{QUrl(QString::fromStdString(server.Url("/missing"))),
                                       QUrl::fromLocalFile(QString::fromStdString(Path("links-404.txt")))}));
  opens = false;
  Panel().miOpenUrl->trigger();
  // The list holds exactly one message, which also shows that the two successful openings reported
  // nothing.
  EXPECT_EQ(errors_, std::vector<std::string>{"Cannot open \"" + server.Url("/missing") + "\""});
  EXPECT_TRUE(p.fMain.isVisible());
}

// Rows come in batches as the run goes; after it, the table holds each recorded link once,
// and a second run adds its links after the first's.
TEST_F(ResultsTest, ManyLinksEachOnceAcrossRuns) {
  LoopbackServer server(Serve);
  std::vector<std::string> urls;
  // Every fifth link is missing: 120 of 600 answer 404 and 480 answer 200. Two runs double that to
  // the 240 and 960 expected below.
  for (int i = 0; i < 600; ++i)
    urls.push_back(server.Url(i % 5 ? "/ok" + std::to_string(i) : "/missing" + std::to_string(i)));
  Prepare(urls, "5000", "20");
  Program& p = *program_;
  RunWithF2();
  RunWithF2();  // the same list again

  const ResultsModel& model = Panel().Model();
  // No row may still be waiting for its batch once the run has ended.
  EXPECT_EQ(model.Pending(), 0u);
  ASSERT_EQ(model.rowCount(), 1200);
  EXPECT_EQ(Panel().tvResults->model()->rowCount(), 1200);
  // The done count covers the latest run alone, while the table keeps the rows of both.
  EXPECT_EQ(p.View.DoneCount(), 600u);
  std::map<std::string, int> seen;
  for (std::size_t row = 0; row < model.Store().Size(); ++row) ++seen[model.Store().Url(row)];
  ASSERT_EQ(seen.size(), urls.size());
  for (const auto& [url, times] : seen) EXPECT_EQ(times, 2) << url;
  EXPECT_EQ(ComboItems(), (std::vector<std::string>{"All (1200)", "200 (960)", "404 (240)"}));
  ChooseOutcome("404");
  EXPECT_EQ(Panel().tvResults->model()->rowCount(), 240);
}

// The new widgets speak the built-in language in effect; a language file leaves them in
// English, as its 75 lines hold none of them.
TEST_F(ResultsTest, TextsInTheLanguageInEffect) {
  // An empty list and no run, so the first filter entry counts zero links in every language.
  Prepare({});
  Program& p = *program_;
  const auto header = [&](int column) {
    return Panel().tvResults->model()->headerData(column, Qt::Horizontal).toString().toStdString();
  };
  struct Case {
    std::string Language;
    std::vector<std::string> Headers;
    std::string All, Hint, CopyUrls, OpenResultFile;
  } cases[] = {
      {"Fre",
       {"Adresse", "Résultat", "Raison", "Durée (ms)", "Cible de la redirection"},
       "Tous (0)",
       "Filtrer par adresse, raison ou cible",
       "Copier les adresses",
       "Ouvrir le fichier de résultats"},
      {"Rus",
       {"Адрес", "Результат", "Причина", "Время (мс)", "Цель перенаправления"},
       "Все (0)",
       "Фильтр по адресу, причине или цели",
       "Копировать адреса",
       "Открыть файл результатов"},
      {"Eng",
       {"URL", "Outcome", "Reason", "Time (ms)", "Redirect target"},
       "All (0)",
       "Filter by URL, reason or target",
       "Copy URLs",
       "Open Result File"},
  };
  // One window goes through all languages in turn, so each switch has to replace the texts of the
  // one before, including the way back to English.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Language);
    p.Lang.SetLanguage(c.Language);
    std::vector<std::string> headers;
    for (int column = 0; column < ResultsModel::kColumnCount; ++column) headers.push_back(header(column));
    EXPECT_EQ(headers, c.Headers);
    EXPECT_EQ(Panel().cbOutcomeFilter->itemText(0).toStdString(), c.All);
    EXPECT_EQ(Panel().edFilter->placeholderText().toStdString(), c.Hint);
    EXPECT_EQ(Panel().miCopyUrls->text().toStdString(), c.CopyUrls);
    EXPECT_EQ(Panel().miOpenResultFile->text().toStdString(), c.OpenResultFile);
  }

  // The loop ended in English, so French is set first; otherwise the English texts expected below
  // could simply be left over. The file itself holds the French text, yet the panel's own texts
  // must turn English.
  p.Lang.SetLanguage("Fre");
  WriteTextFile(Path("other.lng"), DefaultFrenchLocalization());
  p.Lang.SetLanguage(Path("other.lng"));
  EXPECT_EQ(header(ResultsModel::ColumnOutcome), "Outcome");
  EXPECT_EQ(Panel().miCopyRows->text().toStdString(), "Copy Rows as Text");
}

}  // namespace
}  // namespace qm::test
