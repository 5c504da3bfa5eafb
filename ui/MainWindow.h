#pragma once
// The main window fMain: run log, done count, busy gauge and the main menu.
#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

#include "engine/RunEnd.h"
#include "settings/MessageTexts.h"
#include "ui/CaptionTree.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QSplitter;
class QStatusBar;

namespace qm {

class Program;
class ResultsPanel;

class TfMain : public QMainWindow {
  Q_OBJECT
 public:
  explicit TfMain(QWidget* parent = nullptr);
  ~TfMain() override;

  void Bind(Program* program) { program_ = program; }
  ICaptionSlot* CaptionRoot() { return captions_.get(); }

  // Set by a close that arrived during a run or start-up; the window closes when that
  // has ended.
  bool ClosePending() const { return closePending_; }
  // True once FormClose has saved the profile and let the window close.
  bool Closed() const { return closed_; }
  // Closes the window if a close was put off until the command under way had ended.
  void CarryOutPendingClose();

  QPlainTextEdit* mLog;
  QSplitter* spResults;   // the log above the results table; neither is in the caption walk
  ResultsPanel* Results;  // every link recorded in this session's runs
  QStatusBar* sb;
  QLabel* UrlNumberPanel;  // panel 0
  QLabel* DoneCountPanel;  // panel 1
  QLabel* lProgress;       // the share done and the time left; not in the caption walk
  QProgressBar* pb;
  QMenuBar* mm;
  QMenu* miMainMenu;
  QAction* miAbout;
  QAction* miStartProcessLinksList;
  QAction* miOpenResultsFolder;  // not in the language text: its caption comes with AddedTexts
  QMenu* miRecentLists;          // likewise
  QMenu* miSettings;
  QAction* miShowSettingsForm;
  QAction* miSetCurrentProfile;
  QAction* miLoadProfile;
  QAction* miSaveProfile;
  QAction* miResetProfile;
  QMenu* miLocalization;
  QAction* miSetLanguageFile;
  QAction* miSetEnglish;
  QAction* miSetFrench;
  QAction* miSetRussian;
  QAction* miExit;

  // The check mark of "Show Settings Form"; the settings window clears it when it closes.
  void SetSettingsFormChecked(bool checked);
  // The captions that the language text does not hold.
  void ApplyAddedTexts(const AddedTexts& texts);
  // The lists of "Recent Lists", most recent first.
  void ShowRecentLists(const std::vector<std::string>& files);

  // What the user chose when the profile could not be written at close.
  enum class AfterFailedSave { Retry, SaveAs, QuitWithoutSaving, Cancel };
  // The failure's message with the four choices, as standard buttons of a modal box.
  AfterFailedSave AskAfterFailedSave(const std::string& message);

 public slots:
  void miAboutClick();
  void miStartProcessLinksListClick();
  void miOpenResultsFolderClick();
  void miShowSettingsFormClick();
  void miSetCurrentProfileClick();
  void miLoadProfileClick();
  void miSaveProfileClick();
  void miResetProfileClick();
  void miSetLanguageFileClick();
  void miSetEnglishClick();
  void miSetFrenchClick();
  void miSetRussianClick();
  void miExitClick();
  // The run F2 started has ended: its summary in the log, a close that waited for it, or
  // after a worker's failure the box and the program's end.
  void RunEnded();

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void FormClose(QCloseEvent* e);
  // The outcome counts and the time of a run that completed or was stopped, in the log.
  void ReportRun(const RunEnd& end);
  // Saves the profile, asking the user while it fails; false when the window stays.
  bool SaveBeforeClose();

  Program* program_ = nullptr;
  std::unique_ptr<CaptionNode> captions_;
  bool settingsChecked_ = false;
  bool closePending_ = false;
  bool closed_ = false;
  bool saving_ = false;  // a close is asking the user about a failed save
};

}  // namespace qm
