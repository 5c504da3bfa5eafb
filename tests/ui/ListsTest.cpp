// How a user names the list F2 checks: on the command line, by dropping a file on the
// window, from "Recent Lists"; and what the first start and a missing list tell.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QUrl>
#include <filesystem>
#include <regex>

#include "settings/MessageTexts.h"
#include "tests/ui/UiTest.h"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

// The current folder for the length of a scope: relative names are found from it.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

class ListsTest : public UiTest {
 protected:
  // The log's messages without their time stamps.
  std::vector<std::string> LogMessages() const {
    static const std::regex kStamped(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d: (.*)$)");
    std::vector<std::string> messages;
    const QString log = program_->fMain.mLog->toPlainText();
    if (log.isEmpty()) return messages;
    for (const QString& line : log.split('\n')) {
      const std::string text = line.toStdString();
      std::smatch m;
      EXPECT_TRUE(std::regex_match(text, m, kStamped)) << text;
      messages.push_back(m.size() > 1 ? m[1].str() : text);
    }
    return messages;
  }
  std::string List(const std::string& name) {
    WriteBytes(Path(name), "http://127.0.0.1:1/\r\n");
    return Path(name);
  }
  std::string Row2() { return program_->Table.ParamAsString(ParameterRow::ListFile); }
  std::vector<std::string> RecentMenu() {
    std::vector<std::string> items;
    for (QAction* a : program_->fMain.miRecentLists->actions()) items.push_back(MenuItemCaption(a));
    return items;
  }

  // A drag of the files over the widget and, when it is accepted, their drop; whether
  // the drag was accepted.
  bool Drop(QWidget* widget, const std::vector<QUrl>& urls) {
    QMimeData data;
    data.setUrls(QList<QUrl>(urls.begin(), urls.end()));
    data.setText("dragged text");  // as file managers give it, so the log could take it as text
    const QPoint at(5, 5);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
    return drop.isAccepted();
  }
  static QUrl File(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }
};

// The first argument that is no option names the list for this session; it is saved
// at close like an edit of row 2. A name that is no file leaves row 2 as the profile had
// it, and the log says so.
TEST_F(ListsTest, CommandLineFileNamesTheList) {
  const std::string links = List("links.txt");
  fs::create_directory(Path("folder"));
  fs::create_directory(Path("sub"));
  struct Case {
    const char* Name;
    std::vector<std::string> Arguments;
    std::string Row2;
    std::string Logged;
  } cases[] = {
      {"absolute", {"-profile=p.ini", links}, links, "List to check: " + links},
      {"relative to the current folder", {"links.txt", "-profile=p.ini"}, links, "List to check: " + links},
      {"dotted", {"./sub/../links.txt"}, links, "List to check: " + links},
      {"missing", {"none.txt"}, "mine.txt", "List \"none.txt\" not found; F2 still checks mine.txt"},
      {"a folder", {"folder"}, "mine.txt", "Not a list file: " + Path("folder")},
  };
  InFolder here(dir_.Path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteProfile("p.ini", {{2, "mine.txt"}});
    WriteProfile("quillmark.ini", {{2, "mine.txt"}});
    program_.reset();
    Program& p = Start(c.Arguments);
    EXPECT_EQ(Row2(), c.Row2);
    EXPECT_EQ(LogMessages(), std::vector<std::string>{c.Logged});
    EXPECT_TRUE(p.fMain.close());
    const std::string saved = ReadBytes(p.Profile.ProfileFileName);
    EXPECT_NE(saved.find("\r\nParameterItem3=" + c.Row2 + "\r\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("[Quillmark.RecentLists]") != std::string::npos, c.Row2 == links) << saved;
  }
}

// A local file dropped on the window, or on its log, becomes the list; of several, the
// first regular file; a drop with none is refused in the log. A drag of no local file is
// not taken; the log never takes a dropped file's text (every line of it is stamped).
TEST_F(ListsTest, DroppedFileNamesTheList) {
  const std::string a = List("a.txt"), b = List("b.txt");
  fs::create_directory(Path("folder"));
  WriteProfile("quillmark.ini", {{2, "mine.txt"}});
  Program& p = Start();
  QWidget* log = p.fMain.mLog->viewport();

  EXPECT_TRUE(Drop(&p.fMain, {File(a)}));
  EXPECT_EQ(Row2(), a);
  EXPECT_TRUE(Drop(log, {File(Path("folder")), File(b), File(a)}));
  EXPECT_EQ(Row2(), b);
  EXPECT_TRUE(Drop(&p.fMain, {File(Path("folder")), File(Path("gone.txt"))}));
  EXPECT_EQ(Row2(), b);
  EXPECT_FALSE(Drop(&p.fMain, {QUrl("http://127.0.0.1/list.txt")}));
  EXPECT_EQ(Row2(), b);

  EXPECT_EQ(LogMessages(), (std::vector<std::string>{"List to check: " + a, "List to check: " + b,
                                                     "Not a list file: " + Path("folder")}));
  EXPECT_EQ(RecentMenu(), (std::vector<std::string>{b, a}));
  EXPECT_TRUE(errors_.empty());
}

// Lists opened and run, most recent first and each once, are saved in a section of their
// own: every other line of the profile is what a save without them writes.
TEST_F(ListsTest, RecentListsAfterThreeLists) {
  const std::string a = List("a.txt"), b = List("b & c.txt");
  const std::string empty = Path("empty.txt");
  WriteBytes(empty, "");  // a run of it ends at once, sending nothing
  WriteProfile("quillmark.ini", {{2, "mine.txt"}}, "\r\n[Other]\r\n; kept\r\n key = spaced \r\n");

  // No list named: the profile as a save without recent lists writes it.
  EXPECT_FALSE(Start().fMain.miRecentLists->menuAction()->isEnabled());
  ASSERT_TRUE(program_->fMain.close());
  const std::string plain = ReadBytes(DefaultProfile());
  EXPECT_EQ(plain.find("Quillmark.RecentLists"), std::string::npos);

  // Left hidden as in the first start, so that the placement saved is the same.
  program_.reset();
  Program& p = Start({a});
  EXPECT_TRUE(Drop(&p.fMain, {File(b)}));
  p.Table.SetParamValue(2, empty);
  {
    QSignalSpy ended(&p.View, &QtRunView::Ended);
    p.fMain.miStartProcessLinksList->trigger();  // returns at once; the run ends in the event loop
    if (ended.count() == 0) {
      ASSERT_TRUE(ended.wait(60000)) << "the run did not end";
    }
  }
  EXPECT_EQ(RecentMenu(), (std::vector<std::string>{empty, b, a}));
  EXPECT_TRUE(p.fMain.miRecentLists->menuAction()->isEnabled());

  // Chosen again: first, once. '&' is shown as written.
  p.fMain.miRecentLists->actions().at(1)->trigger();
  EXPECT_EQ(Row2(), b);
  EXPECT_EQ(RecentMenu(), (std::vector<std::string>{b, empty, a}));
  EXPECT_EQ(p.fMain.miRecentLists->actions().at(0)->text().toStdString(), Path("b && c.txt"));
  QCoreApplication::processEvents();  // the items replaced go now

  p.Table.SetParamValue(2, "mine.txt");  // so that only the new section differs
  ASSERT_TRUE(p.fMain.close());
  EXPECT_EQ(ReadBytes(DefaultProfile()), plain + "\r\n[Quillmark.RecentLists]\r\nList1=" + b +
                                             "\r\nList2=" + empty + "\r\nList3=" + a + "\r\n");

  program_.reset();
  Program& again = Start();
  EXPECT_EQ(RecentMenu(), (std::vector<std::string>{b, empty, a}));
  EXPECT_EQ(again.Commands.Recent.Files(), (std::vector<std::string>{b, empty, a}));
  EXPECT_TRUE(errors_.empty());
}

// No profile yet: the log says which list F2 checks, where it is looked for, and how to
// name another; F2 then says which folder it looked in. With a profile the log is empty.
TEST_F(ListsTest, FirstStartTellsWhichListF2Checks) {
  InFolder here(dir_.Path());
  Program& p = Start();
  ShowMain();
  EXPECT_EQ(
      LogMessages(),
      (std::vector<std::string>{
          "No profile yet: F2 checks the list \"ListOfURLs.txt\", looked for as " + Path("ListOfURLs.txt"),
          "To check another list, name it in the settings (F3), drop it on this window or give it "
          "on the command line"}));
  p.fMain.mLog->clear();
  Key(Qt::Key_F2);
  EXPECT_EQ(LogMessages(),
            (std::vector<std::string>{p.Texts.MessageText(6),
                                      "File \"ListOfURLs.txt\" not found (looked for in " + Path("") + ")",
                                      p.Texts.MessageText(7)}));
  ASSERT_TRUE(p.fMain.close());

  program_.reset();
  Start();
  EXPECT_EQ(LogMessages(), std::vector<std::string>{});
}

// The new lines speak the built-in language of the profile.
TEST_F(ListsTest, LinesInTheLanguageInEffect) {
  WriteProfile("quillmark.ini", {{1, "Fre"}, {2, "mine.txt"}});
  Program& p = Start({"none.txt"});
  EXPECT_EQ(MenuItemCaption(p.fMain.miRecentLists->menuAction()), "Listes récentes");
  EXPECT_TRUE(Drop(&p.fMain, {File(List("a.txt"))}));
  EXPECT_EQ(LogMessages(),
            (std::vector<std::string>{"Liste « none.txt » introuvable ; F2 vérifie toujours mine.txt",
                                      "Liste à vérifier : " + Path("a.txt")}));
}

}  // namespace
}  // namespace qm::test
