#include "ui/Program.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QUrl>
#include <exception>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "common/ApplicationTitle.h"
#include "common/Files.h"

namespace qm {

namespace {

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// Relative names are found from the current folder, as a run finds row 2's.
std::string AbsolutePath(const std::string& file) {
  std::error_code ec;
  const std::filesystem::path path = std::filesystem::absolute(file, ec);
  return ec ? file : path.lexically_normal().string();
}

}  // namespace

Program::Program(std::string programPath)
    : ProgramPath(std::move(programPath)),
      Table(FormSettings.sg),
      Dialogs(&FormSettings),
      Lang(Table, Texts, Hooks,
           [this] {
             return std::vector<ICaptionSlot*>{fMain.CaptionRoot(), fmAbout.CaptionRoot(),
                                               FormAbout.CaptionRoot(), FormSettings.CaptionRoot()};
           }),
      Profile(Table, Lang, Hooks, ProgramPath),
      Commands(Profile, Table, Lang, Texts, Dialogs,
               [this] {
                 // The windows that have a position storage, in the application's window order.
                 return std::vector<IWindowGeometry*>{&mainGeometry_, &aboutGeometry_, &settingsGeometry_};
               }),
      View(fMain, Table),
      Controller(Texts, View, kApplicationTitle),
      mainGeometry_("fMain", &fMain),
      aboutGeometry_("fmAbout", &fmAbout),
      settingsGeometry_("FormSettings", &FormSettings, [this] { FormSettings.FormResize(); }) {
  ErrorReporter = [this](const std::string& message) {
    QWidget* parent = QApplication::activeWindow() ? QApplication::activeWindow() : &fMain;
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(),
                    QString::fromStdString(message), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  };

  OpenFolder = [](const std::string& folder) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
  };

  Hooks.UpdateStartStopCaption = [this] { Controller.UpdateStartStopCaption(Controller.ProcessingActive); };
  Hooks.LanguageApplied = [this] {
    fMain.ApplyAddedTexts(*Texts.Added);
    FormSettings.ApplyAddedTexts(*Texts.Added);
    View.ShowProgress();
  };
  Hooks.Notice = [this](const std::string& text) { Controller.AddLogLine(text); };
  Hooks.LanguageChosen = [this](const std::string& language) { UseQtTranslations(language); };

  View.OnWake = [this] { Controller.Step(); };
  View.ListRead = [this] { return Controller.ListRead(); };
  View.Texts = &Texts;
  QObject::connect(&View, &QtRunView::Ended, &fMain, &TfMain::RunEnded);

  fMain.Bind(this);
  FormSettings.Bind(this);
  // The main menu's function keys also work while the settings window is the active one.
  FormSettings.addActions({fMain.miAbout, fMain.miStartProcessLinksList, fMain.miShowSettingsForm,
                           fMain.miSetCurrentProfile, fMain.miResetProfile, fMain.miExit});
  Table.FitLabelColumn();
}

Program::~Program() {
  if (signals_) signals_->SetOnSignal({});
}

void Program::CloseOnSignals(StopSignals& stopSignals) {
  signals_ = &stopSignals;
  // Called on the signal watcher's thread: the close is posted to the window's.
  auto close = [this] {
    QMetaObject::invokeMethod(
        &fMain, [this] { fMain.close(); }, Qt::QueuedConnection);
  };
  stopSignals.SetOnSignal(close);
  if (StopSignals::Count() > 0) close();
}

void Program::UseQtTranslations(const std::string& language) {
  const char* locale = language == "Fre" ? "fr" : language == "Rus" ? "ru" : nullptr;
  QCoreApplication::removeTranslator(&qtTranslations_);
  // Missing translations (the package is not installed) leave Qt's English texts.
  if (locale && qtTranslations_.load(QStringLiteral("qtbase_") + locale,
                                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(&qtTranslations_);
}

StartupResult Program::Start(const std::vector<std::string>& arguments) {
  if (HasDumpOption(arguments)) {
    // The dump shows no window and may run without a display: a failure goes to
    // standard error, never to a message box nobody can see.
    try {
      return Commands.ProcessCommandLine(arguments);
    } catch (const std::exception& e) {
      std::cerr << e.what() << std::endl;
      return StartupResult::Failed;
    }
  }
  StartupResult result = StartupResult::Continue;
  starting_ = true;
  RunCommand([&] {
    result = Commands.ProcessCommandLine(arguments);
    // Start-up reads no profile it has not found and writes none.
    if (result == StartupResult::Continue)
      StartWithList(arguments, !IsExistingFile(Profile.ProfileSourceFileName));
  });
  starting_ = false;
  // A close that came during start-up saves the profile now that it is wholly loaded.
  fMain.CarryOutPendingClose();
  return fMain.Closed() ? StartupResult::Exit : result;
}

void Program::StartWithList(const std::vector<std::string>& arguments, bool firstStart) {
  fMain.ShowRecentLists(Commands.Recent.Files());
  if (const auto list = ListArgument(arguments)) OpenList(*list);
  if (!firstStart) return;
  const AddedTexts& texts = *Texts.Added;
  const std::string list = Table.ParamAsString(ParameterRow::ListFile);
  Controller.AddLogLine(FillIn(texts.FirstStartList, {list, AbsolutePath(list)}));
  Controller.AddLogLine(texts.FirstStartChange);
}

bool Program::OpenList(const std::string& file) {
  const AddedTexts& texts = *Texts.Added;
  const std::string path = AbsolutePath(file);
  if (!IsRegularFile(path)) {
    std::error_code ec;
    Controller.AddLogLine(
        std::filesystem::exists(path, ec)
            ? FillIn(texts.NotAListFile, path)
            : FillIn(texts.NoSuchList, {file, Table.ParamAsString(ParameterRow::ListFile)}));
    return false;
  }
  Table.StoreValue(ParameterRow::ListFile, path);
  RememberList(path);
  Controller.AddLogLine(FillIn(texts.ListToCheck, path));
  return true;
}

void Program::RememberList(const std::string& file) {
  Commands.Recent.Add(AbsolutePath(file));
  fMain.ShowRecentLists(Commands.Recent.Files());
}

void Program::OpenDroppedList(const std::vector<std::string>& paths) {
  for (const std::string& path : paths)
    if (IsRegularFile(path)) {
      OpenList(path);
      return;
    }
  if (!paths.empty()) Controller.AddLogLine(FillIn(Texts.Added->NotAListFile, paths.front()));
}

bool Program::RunCommand(const std::function<void()>& command) {
  try {
    command();
    FormSettings.pgChecking->ShowValues();  // a load or a reset may have changed them
    return true;
  } catch (const std::exception& e) {
    ReportError(e.what());
    return false;
  }
}

void Program::ReportError(const std::string& message) {
  if (ErrorReporter) ErrorReporter(message);
}

}  // namespace qm
