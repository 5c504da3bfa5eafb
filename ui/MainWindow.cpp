#include "ui/MainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>
#include <chrono>
#include <exception>
#include <filesystem>
#include <system_error>

#include "ui/ListDropTarget.h"
#include "ui/Program.h"
#include "ui/RecentListsMenu.h"
#include "ui/ResultsPanel.h"

namespace qm {

TfMain::TfMain(QWidget* parent) : QMainWindow(parent) {
  setObjectName("fMain");
  setWindowTitle("Quillmark");
  move(10, 10);
  resize(500, 200);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  spResults = new QSplitter(Qt::Vertical, central);
  spResults->setObjectName("spResults");
  spResults->setChildrenCollapsible(true);
  mLog = new QPlainTextEdit(spResults);
  mLog->setObjectName("mLog");
  mLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  mLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mLog->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  Results = new ResultsPanel(spResults);
  Results->ReportError = [this](const std::string& message) {
    if (program_) program_->ReportError(message);
  };
  spResults->addWidget(mLog);
  spResults->addWidget(Results);
  spResults->setStretchFactor(0, 1);
  spResults->setStretchFactor(1, 2);
  layout->addWidget(spResults, 1);
  pb = new QProgressBar(central);
  pb->setObjectName("pb");
  pb->setFixedHeight(20);
  pb->setTextVisible(false);
  pb->setRange(0, 100);
  pb->setValue(0);
  pb->setToolTip("Busy threads count");
  layout->addWidget(pb);
  setCentralWidget(central);

  sb = new QStatusBar(this);
  sb->setObjectName("sb");
  sb->setFixedHeight(23);
  sb->setSizeGripEnabled(false);
  UrlNumberPanel = new QLabel("Current url number:", sb);
  UrlNumberPanel->setTextFormat(Qt::PlainText);
  UrlNumberPanel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  UrlNumberPanel->setFixedWidth(150);
  DoneCountPanel = new QLabel("0", sb);
  DoneCountPanel->setObjectName("DoneCountPanel");
  DoneCountPanel->setTextFormat(Qt::PlainText);
  DoneCountPanel->setFixedWidth(50);
  lProgress = new QLabel(sb);
  lProgress->setObjectName("lProgress");
  lProgress->setTextFormat(Qt::PlainText);
  sb->addWidget(UrlNumberPanel);
  sb->addWidget(DoneCountPanel);
  sb->addWidget(lProgress, 1);
  setStatusBar(sb);

  mm = new QMenuBar(this);
  mm->setObjectName("mm");
  setMenuBar(mm);

  // Ownership order of the window's components: the order its captions are walked in.
  captions_ = WindowCaptionNode("fMain", this);
  captions_->AddPlain("mLog");
  captions_->AddPlain("sb");
  captions_->AddPlain("pb");
  captions_->AddPlain("mm").AddStored("mm.Items");  // the menu's root item: one line, no visible text
  MenuBuilder<TfMain> menu(this, *captions_);
  miMainMenu = menu.SubMenu(mm, "miMainMenu", "Menu");
  miAbout = menu.Item(miMainMenu, "miAbout", "About", &TfMain::miAboutClick, Qt::Key_F1);
  miStartProcessLinksList = menu.Item(miMainMenu, "miStartProcessLinksList", "Start Processing Links",
                                      &TfMain::miStartProcessLinksListClick, Qt::Key_F2);
  // Outside the caption walk, so that language files keep their 75 lines.
  miOpenResultsFolder = NewMenuItem(miMainMenu, "miOpenResultsFolder", EnglishAddedTexts().OpenResultsFolder);
  connect(miOpenResultsFolder, &QAction::triggered, this, &TfMain::miOpenResultsFolderClick);
  miRecentLists = miMainMenu->addMenu(QString());
  miRecentLists->setObjectName("miRecentLists");
  miRecentLists->menuAction()->setObjectName("miRecentLists");
  SetMenuItemCaption(miRecentLists->menuAction(), EnglishAddedTexts().RecentLists);
  ShowRecentLists({});
  miSettings = menu.SubMenu(miMainMenu, "miSettings", "Settings");
  miShowSettingsForm = menu.Item(miSettings, "miShowSettingsForm", "Show Settings Form",
                                 &TfMain::miShowSettingsFormClick, Qt::Key_F3);
  miShowSettingsForm->setCheckable(true);
  miSetCurrentProfile = menu.Item(miSettings, "miSetCurrentProfile", "Set Current",
                                  &TfMain::miSetCurrentProfileClick, Qt::Key_F4);
  miLoadProfile = menu.Item(miSettings, "miLoadProfile", "Load Profile", &TfMain::miLoadProfileClick);
  miSaveProfile = menu.Item(miSettings, "miSaveProfile", "Save Profile", &TfMain::miSaveProfileClick);
  miResetProfile =
      menu.Item(miSettings, "miResetProfile", "Reset Profile", &TfMain::miResetProfileClick, Qt::Key_F8);
  miLocalization = menu.SubMenu(miMainMenu, "miLocalization", "Localization");
  miSetLanguageFile =
      menu.Item(miLocalization, "miSetLanguageFile", "Set Language File", &TfMain::miSetLanguageFileClick);
  miSetEnglish = menu.Item(miLocalization, "miSetEnglish", "Set English", &TfMain::miSetEnglishClick);
  miSetFrench = menu.Item(miLocalization, "miSetFrench", "Set French", &TfMain::miSetFrenchClick);
  miSetRussian = menu.Item(miLocalization, "miSetRussian", "Set Russian", &TfMain::miSetRussianClick);
  miExit = menu.Item(miMainMenu, "miExit", "Exit", &TfMain::miExitClick, Qt::Key_F10);
  // Hidden as designed; no code shows them.
  miLoadProfile->setVisible(false);
  miSaveProfile->setVisible(false);
  miLocalization->menuAction()->setVisible(false);
  miSetLanguageFile->setVisible(false);
  captions_->AddPlain("ips");

  auto* drops = new ListDropTarget(this, [this](const std::vector<std::string>& files) {
    if (program_) program_->RunCommand([this, &files] { program_->OpenDroppedList(files); });
  });
  drops->Watch(mLog->viewport());
  drops->Watch(Results->tvResults->viewport());
}

TfMain::~TfMain() = default;

void TfMain::SetSettingsFormChecked(bool checked) {
  settingsChecked_ = checked;
  miShowSettingsForm->setChecked(checked);
}

void TfMain::miAboutClick() {
  if (!program_) return;
  program_->FormAbout.setVisible(!program_->FormAbout.isVisible());
}

void TfMain::ApplyAddedTexts(const AddedTexts& texts) {
  SetMenuItemCaption(miOpenResultsFolder, texts.OpenResultsFolder);
  SetMenuItemCaption(miRecentLists->menuAction(), texts.RecentLists);
  Results->ApplyTexts(texts);
}

void TfMain::ShowRecentLists(const std::vector<std::string>& files) {
  FillRecentListsMenu(miRecentLists, files, [this](const std::string& file) {
    if (program_) program_->RunCommand([this, &file] { program_->OpenList(file); });
  });
}

void TfMain::miStartProcessLinksListClick() {
  if (!program_) return;
  RunController& c = program_->Controller;
  if (c.ProcessingActive) {
    c.RequestStop();
    return;
  }
  // The second press of a quick double press: the run it meant to stop has just ended.
  if (IsRepeatedStop(c.LastRunEnd(), std::chrono::steady_clock::now())) return;
  // Returns at once: the run goes on in the event loop's steps and ends in RunEnded.
  program_->RunCommand([this, &c] { c.Start(program_->Table.CurrentSettings()); });
}

void TfMain::RunEnded() {
  if (!program_) return;
  const RunEnd& end = program_->Controller.LastRunEnd();
  if (end.Kind == RunEndKind::WorkerFailed) {
    program_->View.ShowFailureAndExit(end.Message);
    return;
  }
  if (end.Kind == RunEndKind::Completed || end.Kind == RunEndKind::Stopped)
    program_->RememberList(program_->Controller.CurrentRunParameters().UrlListFileName);
  program_->RunCommand([this, &end] { ReportRun(end); });
  // A close that came during the run, now that its outcomes are recorded.
  CarryOutPendingClose();
}

void TfMain::ReportRun(const RunEnd& end) {
  if (end.Kind != RunEndKind::Completed && end.Kind != RunEndKind::Stopped) return;
  RunController& c = program_->Controller;
  for (const OutcomeCount& outcome : end.Outcomes) c.AddLogLine(OutcomeLine(outcome));
  const AddedTexts& texts = *program_->Texts.Added;
  c.AddLogLine(FillIn(texts.Elapsed, SecondsText(end.Elapsed, texts.DecimalMark)));
}

void TfMain::miOpenResultsFolderClick() {
  if (!program_) return;
  program_->RunCommand([this] {
    // Result files sit beside the list; a relative list name is found from the current folder.
    std::error_code ec;
    const std::filesystem::path list =
        std::filesystem::absolute(program_->Table.ParamAsString(ParameterRow::ListFile), ec);
    const std::string folder = list.parent_path().string();
    if (ec || !std::filesystem::is_directory(folder, ec) || !program_->OpenFolder(folder))
      program_->ReportError(FillIn(program_->Texts.Added->CannotOpenFolder, folder));
  });
}

void TfMain::miShowSettingsFormClick() {
  // The action toggles its own check on a trigger; the mark follows the window instead.
  miShowSettingsForm->setChecked(settingsChecked_);
  if (!program_) return;
  QWidget& form = program_->FormSettings;
  if (form.isMinimized()) {
    form.showNormal();
    form.setWindowState(Qt::WindowNoState);
    if (form.isVisible()) return;
  }
  form.setVisible(!form.isVisible());
  SetSettingsFormChecked(form.isVisible());
}

void TfMain::miSetCurrentProfileClick() {
  if (program_) program_->RunCommand([this] { program_->Commands.SetCurrentProfile(); });
}

void TfMain::miLoadProfileClick() {
  if (program_) program_->RunCommand([this] { program_->Commands.LoadProfileDialog(true); });
}

void TfMain::miSaveProfileClick() {
  if (program_) program_->RunCommand([this] { program_->Commands.SaveProfileDialog(); });
}

void TfMain::miResetProfileClick() {
  if (program_) program_->RunCommand([this] { program_->Commands.ResetProfile(); });
}

void TfMain::miSetLanguageFileClick() {
  if (!program_) return;
  program_->RunCommand([this] { program_->Commands.LoadLanguageFileDialog(); });
}

void TfMain::miSetEnglishClick() {
  if (program_) program_->RunCommand([this] { program_->Commands.SetLanguage("Eng"); });
}

void TfMain::miSetFrenchClick() {
  if (program_) program_->RunCommand([this] { program_->Commands.SetLanguage("Fre"); });
}

void TfMain::miSetRussianClick() {
  if (program_) program_->RunCommand([this] { program_->Commands.SetLanguage("Rus"); });
}

void TfMain::miExitClick() {
  close();
}

void TfMain::closeEvent(QCloseEvent* e) {
  FormClose(e);
}

void TfMain::CarryOutPendingClose() {
  if (!closePending_) return;
  closePending_ = false;
  close();
}

void TfMain::FormClose(QCloseEvent* e) {
  if (program_ && program_->Starting()) {
    // Start-up is further down this call stack (its language walk takes window events)
    // and has not loaded the whole profile yet; Start carries out the close when it has
    // ended.
    closePending_ = true;
    e->ignore();
    return;
  }
  if (program_ && program_->View.Failing()) {
    // A close (a signal) while a worker's failure is shown: the program ends with code 1
    // once the box is closed.
    e->ignore();
    return;
  }
  if (program_ && program_->Controller.ProcessingActive) {
    // Every outcome collected is recorded before the program ends: the run is stopped and
    // the window closes when it has ended (RunEnded).
    program_->Controller.RequestStop();
    closePending_ = true;
    e->ignore();
    return;
  }
  if (saving_) {
    // A close (a signal) while the failed-save box is up: that box decides.
    e->ignore();
    return;
  }
  if (program_ && !SaveBeforeClose()) {
    e->ignore();
    return;
  }
  closed_ = true;
  e->accept();
  QCoreApplication::quit();
}

bool TfMain::SaveBeforeClose() {
  saving_ = true;
  struct Reset {
    bool& Flag;
    ~Reset() { Flag = false; }
  } reset{saving_};
  for (;;) {
    std::string failure;
    try {
      program_->Commands.SaveProfile("");
      return true;
    } catch (const std::exception& e) {
      failure = e.what();
    }
    // Never a dead end: the user may fix the cause and retry, save elsewhere, give the
    // changes up, or keep working.
    switch (AskAfterFailedSave(failure)) {
      case AfterFailedSave::Retry:
        break;
      case AfterFailedSave::SaveAs:
        if (auto file = program_->Dialogs.SaveFile()) program_->Profile.ProfileFileName = *file;
        break;
      case AfterFailedSave::QuitWithoutSaving:
        return true;
      case AfterFailedSave::Cancel:
        return false;
    }
  }
}

TfMain::AfterFailedSave TfMain::AskAfterFailedSave(const std::string& message) {
  QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), QString::fromStdString(message),
                  QMessageBox::Retry | QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
  box.setObjectName("SaveFailedBox");
  box.setTextFormat(Qt::PlainText);
  // Qt's own words, so that its translations name the choices in the user's language.
  box.button(QMessageBox::Save)
      ->setText(QCoreApplication::translate("QFileDialog", "Save As") + QChar(0x2026));
  box.button(QMessageBox::Discard)
      ->setText(QCoreApplication::translate("QGnomeTheme", "Close without Saving"));
  box.setDefaultButton(QMessageBox::Retry);
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Retry:
      return AfterFailedSave::Retry;
    case QMessageBox::Save:
      return AfterFailedSave::SaveAs;
    case QMessageBox::Discard:
      return AfterFailedSave::QuitWithoutSaving;
    default:
      return AfterFailedSave::Cancel;
  }
}

}  // namespace qm
