#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QWindow>
#include <filesystem>
#include <functional>

#include "settings/Localizer.h"
#include "settings/MessageTexts.h"
#include "tests/ui/UiTest.h"

namespace qm::test {
namespace {

// Searches depth first, the root itself included, and returns the first slot with that name, or
// null when no slot in the tree has it.
ICaptionSlot* FindSlot(ICaptionSlot* root, const std::string& name) {
  if (root->Name() == name) return root;
  for (ICaptionSlot* c : root->Children())
    if (ICaptionSlot* f = FindSlot(c, name)) return f;
  return nullptr;
}

// A missing action is recorded as a failure and gives an empty string, so the test goes on to its
// other checks instead of stopping on a null pointer.
std::string ActionText(QWidget* window, const char* name) {
  QAction* a = window->findChild<QAction*>(name);
  EXPECT_NE(a, nullptr) << name;
  return a ? MenuItemCaption(a) : std::string();
}

TEST_F(UiTest, StartsWithoutProfileInEnglish) {
  Program& p = Start();
  EXPECT_EQ(p.fMain.windowTitle().toStdString(), "Quillmark");
  EXPECT_EQ(ActionText(&p.fMain, "miExit"), "Exit");
  EXPECT_EQ(ActionText(&p.fMain, "miStartProcessLinksList"), "Start Processing Links");
  EXPECT_EQ(ActionText(&p.fMain, "miShowSettingsForm"), "Show Settings Form");
  EXPECT_EQ(ActionText(&p.fMain, "miOpenResultsFolder"), "Open Results Folder");
  EXPECT_EQ(ActionText(&p.fMain, "miRecentLists"), "Recent Lists");
  EXPECT_EQ(p.FormSettings.windowTitle().toStdString(), "Settings");
  EXPECT_EQ(p.fmAbout.bOk->text().toStdString(), "OK");

  ASSERT_EQ(p.Table.sg->RowCount(), 8);
  EXPECT_EQ(p.Table.sg->Cell(2, 0), "COMMENT");
  EXPECT_EQ(p.Table.sg->Cell(2, 1), "Language File Name");
  EXPECT_EQ(p.Table.sg->Cell(1, 1), "Eng");
  EXPECT_EQ(p.Table.sg->Cell(0, 7), "7");
  EXPECT_EQ(p.Table.sg->ColWidth(0), 25);
  EXPECT_EQ(p.Table.sg->ColWidth(1), 150);
  EXPECT_EQ(p.Table.sg->ColWidth(2), p.Table.sg->ClientWidth() - 25 - 150 - 10);
  EXPECT_GT(p.Table.sg->ColWidth(2), 200);

  EXPECT_FALSE(p.FormSettings.isVisible());
  EXPECT_FALSE(p.FormAbout.isVisible());
  EXPECT_FALSE(p.fmAbout.isVisible());
  EXPECT_FALSE(p.fMain.miShowSettingsForm->isChecked());
  EXPECT_TRUE(errors_.empty());
}

TEST_F(UiTest, HiddenItemsAndShortcuts) {
  Program& p = Start();
  const std::pair<const char*, int> shortcuts[] = {{"miAbout", Qt::Key_F1},
                                                   {"miStartProcessLinksList", Qt::Key_F2},
                                                   {"miShowSettingsForm", Qt::Key_F3},
                                                   {"miSetCurrentProfile", Qt::Key_F4},
                                                   {"miResetProfile", Qt::Key_F8},
                                                   {"miExit", Qt::Key_F10}};
  for (const auto& [name, key] : shortcuts) {
    QAction* a = p.fMain.findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    EXPECT_EQ(a->shortcut(), QKeySequence(key)) << name;
    EXPECT_TRUE(a->isVisible()) << name;
  }
  for (const char* name : {"miLoadProfile", "miSaveProfile", "miLocalization", "miSetLanguageFile"}) {
    QAction* a = p.fMain.findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    EXPECT_FALSE(a->isVisible()) << name;
    EXPECT_TRUE(a->shortcut().isEmpty()) << name;
  }
  // The settings window's menu has no visible top-level item.
  EXPECT_FALSE(p.FormSettings.miMenu->menuAction()->isVisible());
  EXPECT_FALSE(p.FormSettings.miActions->menuAction()->isVisible());
}

// The caption walk of each window gives back its built-in section line by line.
TEST_F(UiTest, CaptionWalkFollowsTheLanguageSections) {
  Program& p = Start();
  const Lines& english = DefaultEnglishLocalization();
  // Each window is paired with the number of its section in the language text. FormAbout is not in
  // the list, which agrees with the three forms counted below.
  const std::pair<ICaptionSlot*, int> windows[] = {
      {p.fMain.CaptionRoot(), 3}, {p.FormSettings.CaptionRoot(), 4}, {p.fmAbout.CaptionRoot(), 5}};
  for (const auto& [window, section] : windows) {
    Lines collected;
    p.Lang.CollectCaptions(window, collected);
    // Comparing whole sections makes the order of the slots part of the contract: adding, dropping
    // or moving a caption in a window breaks this check unless the English section changes with
    // it.
    EXPECT_EQ(collected, LanguageSection(english, section)) << window->Name();
  }
  ASSERT_EQ(p.Lang.GetFormArray().size(), 3u);
  EXPECT_EQ(p.Lang.GetFormArray()[1]->Name(), "FormSettings");
}

struct LanguageCase {
  const char* Code;
  const char* ExitCaption;
  const char* OpenResultsFolderCaption;  // not in the language text
  const char* RecentListsCaption;        // likewise
  const char* Label2;
  const char* SettingsCaption;
  const char* OkCaption;
};

void PrintTo(const LanguageCase& c, std::ostream* os) {
  *os << c.Code;
}

class LanguageProfileTest : public UiTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(LanguageProfileTest, ProfileLanguageSwitchesCaptionsAndLabels) {
  const LanguageCase& c = GetParam();
  WriteProfile("lang.ini", {{1, c.Code}});
  Program& p = Start({"-profile=lang.ini"});
  EXPECT_EQ(ActionText(&p.fMain, "miExit"), c.ExitCaption);
  EXPECT_EQ(ActionText(&p.fMain, "miOpenResultsFolder"), c.OpenResultsFolderCaption);
  EXPECT_EQ(ActionText(&p.fMain, "miRecentLists"), c.RecentListsCaption);
  EXPECT_EQ(p.Table.sg->Cell(2, 2), c.Label2);
  EXPECT_EQ(p.FormSettings.windowTitle().toStdString(), c.SettingsCaption);
  EXPECT_EQ(p.fmAbout.bOk->text().toStdString(), c.OkCaption);
  EXPECT_EQ(p.Table.sg->RowCount(), 8);
  EXPECT_EQ(p.Table.sg->Cell(1, 1), c.Code);
  EXPECT_EQ(ActionText(&p.fMain, "miStartProcessLinksList"), p.Texts.MessageText(6));
  EXPECT_FALSE(p.Texts.MessageText(6).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Languages, LanguageProfileTest,
    ::testing::Values(LanguageCase{"Fre", "Sortie", "Ouvrir le dossier des résultats", "Listes récentes",
                                   "Liste des urls Nom du fichier", "Paramètres", "Sur OK"},
                      LanguageCase{"Rus", "Выход", "Открыть папку результатов", "Недавние списки",
                                   "Имя файла со списком ссылок", "Настройки", "Хорошо"}),
    [](const auto& info) { return std::string(info.param.Code); });

// Qt gives markup, "[*]" and '&' a meaning of their own, while a caption is meant as plain
// characters. Each part sets such a caption through its slot and checks that the characters
// survive.
TEST_F(UiTest, CaptionsAreShownAsPlainText) {
  Program& p = Start();
  ICaptionSlot* label = FindSlot(p.fmAbout.CaptionRoot(), "Label1");
  ASSERT_NE(label, nullptr);
  label->SetCaption("<b>bold</b> & <i>x</i>");
  EXPECT_EQ(p.fmAbout.Label1->textFormat(), Qt::PlainText);
  EXPECT_EQ(p.fmAbout.Label1->text().toStdString(), "<b>bold</b> & <i>x</i>");
  EXPECT_GE(p.fmAbout.Label1->width(), p.fmAbout.Label1->sizeHint().width());  // shown whole

  // "[*]" in a window caption is text, not the modified mark.
  ICaptionSlot* title = p.fMain.CaptionRoot();
  title->SetCaption("Quillmark [*] [*][*]");
  // Asking for the native id creates the window handle, which a window that was never shown does
  // not have yet; windowHandle() would be null without it.
  p.fMain.winId();
  EXPECT_EQ(p.fMain.windowHandle()->title().toStdString(), "Quillmark [*] [*][*]");
  EXPECT_EQ(title->Caption(), "Quillmark [*] [*][*]");

  // '&' is text, not a mnemonic, and reads back unchanged.
  ICaptionSlot* exit = FindSlot(p.fMain.CaptionRoot(), "miExit");
  ASSERT_NE(exit, nullptr);
  exit->SetCaption("Save & &Quit");
  // Each '&' is doubled for Qt, which shows "&&" as one '&': the lone one becomes "&&" and "&Quit"
  // becomes "&&Quit".
  EXPECT_EQ(p.fMain.miExit->text().toStdString(), "Save && &&Quit");
  EXPECT_EQ(exit->Caption(), "Save & &Quit");
  ICaptionSlot* ok = FindSlot(p.fmAbout.CaptionRoot(), "bOk");
  ok->SetCaption("&OK");
  EXPECT_EQ(p.fmAbout.bOk->text().toStdString(), "&&OK");
  EXPECT_EQ(ok->Caption(), "&OK");
}

// A caption of a single dash means a separator, in both directions: other text turns the item into
// an ordinary one, a dash turns it back, and the slot still reads "-" although a separator shows
// no text.
TEST_F(UiTest, SeparatorOnlyWhileCaptionIsDash) {
  Program& p = Start();
  ICaptionSlot* brk = FindSlot(p.FormSettings.CaptionRoot(), "miBreak1");
  ASSERT_NE(brk, nullptr);
  EXPECT_TRUE(p.FormSettings.miBreak1->isSeparator());
  brk->SetCaption("Line");
  EXPECT_FALSE(p.FormSettings.miBreak1->isSeparator());
  EXPECT_EQ(brk->Caption(), "Line");
  brk->SetCaption("-");
  EXPECT_TRUE(p.FormSettings.miBreak1->isSeparator());
  EXPECT_EQ(brk->Caption(), "-");
}

TEST_F(UiTest, F1TogglesTheAboutWindow) {
  Start();
  ShowMain();
  Program& p = *program_;
  Key(Qt::Key_F1);
  ASSERT_TRUE(p.FormAbout.isVisible());
  EXPECT_EQ(p.FormAbout.height(), 280);
  EXPECT_TRUE(p.FormAbout.PanelOK->isVisible());
  Key(Qt::Key_F1);
  EXPECT_FALSE(p.FormAbout.isVisible());
  // F1, OK, F1: shown, hidden, shown, 280 high each time.
  p.fMain.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&p.fMain));
  Key(Qt::Key_F1);
  // Puts the window at a height other than 280, so the check after the next F1 proves that showing
  // it sets the height again.
  p.FormAbout.resize(378, 311);
  QTest::mouseClick(p.FormAbout.ButtonOK, Qt::LeftButton);
  EXPECT_FALSE(p.FormAbout.isVisible());
  p.fMain.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&p.fMain));
  Key(Qt::Key_F1);
  EXPECT_TRUE(p.FormAbout.isVisible());
  EXPECT_EQ(p.FormAbout.height(), 280);
  EXPECT_EQ(p.FormAbout.Image1->pixmap().size(), QSize(400, 230));
}

// Takes F3 through its three cases, hidden, shown and minimised, and then closes the window in the
// two other ways, by its frame and by its menu.
TEST_F(UiTest, F3ShowsHidesAndRestoresTheSettingsWindow) {
  Start();
  ShowMain();
  Program& p = *program_;
  QAction* mark = p.fMain.miShowSettingsForm;

  Key(Qt::Key_F3);  // hidden -> shown
  EXPECT_TRUE(p.FormSettings.isVisible());
  EXPECT_TRUE(mark->isChecked());

  p.fMain.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&p.fMain));
  Key(Qt::Key_F3);  // shown -> hidden
  EXPECT_FALSE(p.FormSettings.isVisible());
  EXPECT_FALSE(mark->isChecked());

  // Minimised: restored and left visible; the mark keeps its state.
  p.FormSettings.showMinimized();
  ASSERT_TRUE(p.FormSettings.isMinimized());
  p.fMain.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&p.fMain));
  Key(Qt::Key_F3);
  EXPECT_TRUE(p.FormSettings.isVisible());
  EXPECT_FALSE(p.FormSettings.isMinimized());
  // The mark was already off from the previous F3, and restoring does not turn it on.
  EXPECT_FALSE(mark->isChecked());

  // Closing the settings window by its frame hides it and clears the mark.
  p.fMain.SetSettingsFormChecked(true);
  // The restore left the mark off, so it is set by hand just before; otherwise the check for a
  // cleared mark would pass without close() doing anything.
  p.FormSettings.close();
  EXPECT_FALSE(p.FormSettings.isVisible());
  EXPECT_FALSE(mark->isChecked());
  p.fMain.SetSettingsFormChecked(true);
  p.FormSettings.show();
  p.FormSettings.miClose->trigger();
  EXPECT_FALSE(p.FormSettings.isVisible());
  EXPECT_FALSE(mark->isChecked());
}

TEST_F(UiTest, FunctionKeysWorkInTheSettingsWindow) {
  Start();
  Program& p = *program_;
  p.FormSettings.show();
  // The assertion returns only from this lambda, so on a failed activation the key is not sent but
  // the test goes on to its next checks.
  auto key = [&](Qt::Key k) {
    p.FormSettings.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p.FormSettings));
    QTest::keyClick(&p.FormSettings, k);
  };

  key(Qt::Key_F1);
  EXPECT_TRUE(p.FormAbout.isVisible());
  p.Table.SetParamValue(1, "Fre");
  key(Qt::Key_F4);
  EXPECT_EQ(MenuItemCaption(p.fMain.miExit), "Sortie");
  key(Qt::Key_F3);  // shown -> hidden
  EXPECT_FALSE(p.FormSettings.isVisible());
}

// The refusal of a -parameters= value with a line break is a line of the window's log.
TEST_F(UiTest, RefusedParameterIsLogged) {
  WriteProfile("quillmark.ini", {});
  Program& p = Start({"-parameters=3=\"1\n[X]\"&4=3"});
  const std::string log = p.fMain.mLog->toPlainText().toStdString();
  EXPECT_NE(log.find("-parameters=: the value for row 3 holds a line break and is not applied"),
            std::string::npos)
      << log;
  EXPECT_EQ(p.Table.sg->Cell(1, 3), "5000");
  EXPECT_EQ(p.Table.sg->Cell(1, 4), "3");
}

TEST_F(UiTest, F4AppliesTheLanguageOfRow1) {
  Start();
  ShowMain();
  Program& p = *program_;
  p.Table.SetParamValue(1, "Fre");
  Key(Qt::Key_F4);
  EXPECT_EQ(MenuItemCaption(p.fMain.miExit), "Sortie");
  EXPECT_EQ(MenuItemCaption(p.fMain.miOpenResultsFolder), "Ouvrir le dossier des résultats");
  EXPECT_EQ(p.Table.sg->Cell(2, 0), "COMMENTAIRE");
  // A language file holds only the 75 lines: the texts added since stay in English.
  WriteBytes(Path("francais.lng"), [] {
    std::string text;
    for (const std::string& line : DefaultFrenchLocalization()) text += line + "\r\n";
    return text;
  }());
  p.Table.SetParamValue(1, Path("francais.lng"));
  Key(Qt::Key_F4);
  EXPECT_EQ(MenuItemCaption(p.fMain.miExit), "Sortie");
  EXPECT_EQ(MenuItemCaption(p.fMain.miOpenResultsFolder), "Open Results Folder");
  EXPECT_EQ(MenuItemCaption(p.fMain.miRecentLists->menuAction()), "Recent Lists");
  EXPECT_EQ(p.Texts.Added, &EnglishAddedTexts());
  p.Table.SetParamValue(1, "Rus");
  Key(Qt::Key_F4);
  EXPECT_EQ(MenuItemCaption(p.fMain.miOpenResultsFolder), "Открыть папку результатов");
  p.Table.SetParamValue(1, "no such language");
  Key(Qt::Key_F4);
  EXPECT_EQ(MenuItemCaption(p.fMain.miExit), "Exit");
  EXPECT_EQ(MenuItemCaption(p.fMain.miOpenResultsFolder), "Open Results Folder");
  EXPECT_EQ(p.Table.sg->Cell(1, 1), "Eng");
}

TEST_F(UiTest, F8ResetsTheProfile) {
  WriteProfile("custom.ini", {{1, "Rus"}, {3, "777"}});
  Start({"-profile=custom.ini"});
  ShowMain();
  Program& p = *program_;
  ASSERT_EQ(p.Table.sg->Cell(1, 3), "777");
  Key(Qt::Key_F8);
  EXPECT_EQ(p.Table.sg->Cell(1, 3), DefaultParameterValues()[3]);
  EXPECT_EQ(p.Table.sg->Cell(1, 1), "Eng");
  EXPECT_EQ(MenuItemCaption(p.fMain.miExit), "Exit");
  EXPECT_TRUE(std::filesystem::exists(DefaultProfile()));
}

TEST_F(UiTest, F10SavesTheProfileAndCloses) {
  WriteProfile("mine.ini", {{3, "4321"}});
  Start({"-profile=mine.ini"});
  ShowMain();
  Program& p = *program_;
  p.Table.SetParamValue(4, "3");
  Key(Qt::Key_F10);
  EXPECT_TRUE(p.fMain.Closed());
  EXPECT_FALSE(p.fMain.isVisible());
  const std::string saved = ReadBytes(Path("mine.ini"));
  // Entries count from one: row 3 is ParameterItem4 and row 4 is ParameterItem5. Lines end in CR
  // LF.
  EXPECT_NE(saved.find("ParameterItem4=4321\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("ParameterItem5=3\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("[TApplication.fMain]"), std::string::npos) << saved;
  EXPECT_NE(saved.find("SGColumnWidth1="), std::string::npos) << saved;
  // The save goes to the profile given on the command line, so no default profile appears beside
  // it.
  EXPECT_FALSE(std::filesystem::exists(DefaultProfile()));
}

TEST_F(UiTest, FrameCloseSavesTheDefaultProfile) {
  Start();
  ShowMain();
  Program& p = *program_;
  p.fMain.move(40, 60);
  p.fMain.resize(640, 300);
  ASSERT_TRUE(p.fMain.close());
  const std::string saved = ReadBytes(DefaultProfile());
  EXPECT_NE(saved.find("fMain_Width=640\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("fMain_Height=300\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("ParameterItem2=Eng\r\n"), std::string::npos) << saved;

  // The saved placement comes back at the next start.
  program_.reset();
  Program& again = Start();
  EXPECT_EQ(again.fMain.width(), 640);
  EXPECT_EQ(again.fMain.height(), 300);
}

// A close while start-up processes window events (before the event loop runs) saves the
// profile once it is wholly loaded and ends the program.
TEST_F(UiTest, CloseDuringStartUpEndsTheProgramAfterTheSave) {
  WriteProfile("quillmark.ini", {{1, "Fre"}, {3, "4321"}},
               "SGColumnWidth1=120\r\n[TApplication.fMain]\r\nfMain_Visible=1\r\n");
  // The program is built by hand because the close has to be queued before Start() runs. The
  // queued call waits in the event queue until start-up processes events, which puts the close in
  // the middle of start-up.
  program_ = std::make_unique<Program>(ProgramPath());
  program_->ErrorReporter = [this](const std::string& m) { errors_.push_back(m); };
  Program& p = *program_;
  QMetaObject::invokeMethod(
      &p.fMain, [&p] { p.fMain.close(); }, Qt::QueuedConnection);
  EXPECT_EQ(p.Start({ProgramPath()}), StartupResult::Exit);
  EXPECT_TRUE(p.fMain.Closed());
  EXPECT_FALSE(p.fMain.isVisible());
  EXPECT_TRUE(errors_.empty());
  const std::string saved = ReadBytes(DefaultProfile());
  // The first three entries repeat values from the profile written above, so a save made before
  // loading had finished would show here as a missing entry.
  for (const char* entry : {"SGColumnWidth1=120\r\n", "ParameterItem2=Fre\r\n", "ParameterItem4=4321\r\n",
                            "ParameterCount=14\r\n"})
    EXPECT_NE(saved.find(entry), std::string::npos) << entry << " in " << saved;
}

// The dump writes the built-in English text exactly: the captions the windows carry as
// designed are the English ones, the About rights line included.
TEST_F(UiTest, DumpWritesTheBuiltInEnglishText) {
  Program p(ProgramPath());
  EXPECT_EQ(p.Start({ProgramPath(), "-dump_default_language"}), StartupResult::Exit);
  std::string english;
  for (const std::string& line : DefaultEnglishLocalization()) english += line + "\r\n";
  EXPECT_EQ(ReadBytes(Path(kCurrentLanguageFileName)), english);
}

// A dump that cannot be written is told on standard error, shows no message box and
// leaves start-up there: no profile is read or written. (A folder in the way beside the
// program sends the dump to the config folder, which a file in the way fails.)
TEST_F(UiTest, UnwritableDumpFailsWithoutAWindow) {
  std::filesystem::create_directory(Path(kCurrentLanguageFileName));
  WriteBytes(Path("config"), "");
  Program p(ProgramPath());
  SettingsEnvironment environment = SettingsEnvironment::OfProcess();
  environment.ConfigHome = Path("config");
  p.Profile.Location = SettingsLocation(p.ProgramPath, environment);
  p.ErrorReporter = [this](const std::string& m) { errors_.push_back(m); };
  EXPECT_EQ(p.Start({ProgramPath(), "-dump_default_language"}), StartupResult::Failed);
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(p.Table.sg->RowCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(DefaultProfile()));
}

// A value typed into the grid and not yet confirmed is saved by a close through the frame.
TEST_F(UiTest, FrameCloseKeepsAnEditInProgress) {
  Program& p = Start();
  ShowMain();
  p.FormSettings.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.FormSettings));
  QtSettingsGrid& sg = *p.FormSettings.sg;
  // Qt takes row and column here, while Cell() takes column and row: (3, 1) and Cell(1, 3) are the
  // same cell.
  sg.setCurrentCell(3, 1);
  sg.editItem(sg.item(3, 1));
  auto* editor = qobject_cast<QLineEdit*>(sg.indexWidget(sg.currentIndex()));
  ASSERT_NE(editor, nullptr);
  editor->setText("1234");
  ASSERT_EQ(sg.Cell(1, 3), "5000");  // not yet in the cell

  // Closing the main window has to commit the editor open in another window before the profile is
  // written.
  ASSERT_TRUE(p.fMain.close());
  EXPECT_NE(ReadBytes(DefaultProfile()).find("ParameterItem4=1234\r\n"), std::string::npos);
  EXPECT_EQ(sg.Cell(1, 3), "1234");
  EXPECT_EQ(sg.indexWidget(sg.currentIndex()), nullptr);  // the editor is closed
}

// A command shows Qt's wait cursor while it works and gives the cursor back at its end.
TEST_F(UiTest, CommandsShowTheWaitCursorWhileTheyWork) {
  Program& p = Start();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  std::vector<int> shapes;
  const auto applied = p.Hooks.LanguageApplied;
  p.Hooks.LanguageApplied = [&] {
    const QCursor* cursor = QApplication::overrideCursor();
    shapes.push_back(cursor ? cursor->shape() : -1);
    applied();
  };
  p.fMain.miSetFrench->trigger();
  p.fMain.miResetProfile->trigger();
  EXPECT_EQ(shapes, (std::vector<int>{Qt::WaitCursor, Qt::WaitCursor}));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace qm::test
