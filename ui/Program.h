#pragma once
// The program's objects, created in start-up order and alive until it ends: the four
// windows, the settings objects bound to them and the run controller.
#include <QTranslator>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/StopSignals.h"
#include "engine/RunController.h"
#include "settings/CommandLine.h"
#include "settings/Localizer.h"
#include "settings/MessageTexts.h"
#include "settings/ParameterTable.h"
#include "settings/Profiles.h"
#include "settings/SettingsHooks.h"
#include "ui/AboutWindows.h"
#include "ui/MainWindow.h"
#include "ui/ProgramTitle.h"
#include "ui/QtFileDialogs.h"
#include "ui/QtRunView.h"
#include "ui/SettingsCommands.h"
#include "ui/SettingsWindow.h"
#include "ui/WidgetGeometry.h"

namespace qm {

class Program {
 public:
  // programPath: the program's own file; the default profile sits beside it.
  explicit Program(std::string programPath);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Command line (argv[0..n]), profile and language; Exit: end with code 0 at once (the
  // language was dumped, or the main window was closed during start-up); Failed: the
  // dump could not be written (told on standard error), end with code 1.
  StartupResult Start(const std::vector<std::string>& arguments);
  // True while Start runs: window events are processed, but the event loop has not begun.
  bool Starting() const { return starting_; }

  // Runs a user command; a failure it raises is reported and ends only that command.
  // False when the command failed.
  bool RunCommand(const std::function<void()>& command);
  void ReportError(const std::string& message);

  // SIGTERM and SIGINT close the main window as F10 does (a run is stopped first, the
  // profile saved); a second one ends the program at once. Until the program ends.
  void CloseOnSignals(StopSignals& stopSignals);

  // Shows a failure to the user; tests replace it (the default is a modal box).
  std::function<void(const std::string&)> ErrorReporter;
  // Opens a folder in the desktop's file manager; false when that failed. Tests replace it.
  std::function<bool(const std::string& folder)> OpenFolder;

  // Makes file the list F2 checks (row 2, saved at close like an edit) and the most
  // recent of the recent lists; the log tells which. A name that is no regular file is
  // told in the log instead, and row 2 stays. False then.
  bool OpenList(const std::string& file);
  // The file's absolute path becomes the most recent of the recent lists.
  void RememberList(const std::string& file);
  // Of paths dropped on the window, the first regular file is opened; none: a log line.
  void OpenDroppedList(const std::vector<std::string>& paths);

  // Loads Qt's own translations (its standard buttons and dialogs) for a built-in
  // language code ("Fre", "Rus"); any other language gives Qt's English.
  void UseQtTranslations(const std::string& language);

  std::string ProgramPath;

  // Windows, in creation order.
  TfMain fMain;
  TfmAbout fmAbout;
  TFormAbout FormAbout;
  TFormSettings FormSettings;

  ParameterTable Table;
  MessageTexts Texts;
  SettingsHooks Hooks;
  QtFileDialogs Dialogs;
  Localizer Lang;
  Profiles Profile;
  SettingsCommands Commands;  // the settings menus of both windows
  QtRunView View;
  RunController Controller;

 private:
  // After the profile's load: the command line's list, and on a first start (no profile
  // yet) which list F2 checks and how to name another.
  void StartWithList(const std::vector<std::string>& arguments, bool firstStart);

  WidgetGeometry mainGeometry_, aboutGeometry_, settingsGeometry_;
  StopSignals* signals_ = nullptr;
  QTranslator qtTranslations_;  // Qt's own texts in the interface language
  bool starting_ = false;
};

}  // namespace qm
