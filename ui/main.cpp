// Quillmark: checks how web servers answer a list of links.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/StopSignals.h"
#include "http/HttpLayer.h"
#include "ui/BenchRun.h"
#include "ui/Program.h"
#include "ui/ProgramHelp.h"

namespace {

constexpr const char* kNoDisplay = "quillmark: no display to open the window on (";
constexpr const char* kUseTheBatchProgram = "); quillmark-check checks a list without a window\n";

QtMessageHandler qtMessageHandler = nullptr;

// Qt tries the platforms the display variables name (Wayland, then X11) and, when none
// opens, ends with qFatal: abort, core and all, after lines about its plugins. Its fatal
// message during start-up is told our way instead, with exit code 1 as without any
// display; Qt's lines before it say why. No display is opened to find that out first.
void OnStartupMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    if (qtMessageHandler) qtMessageHandler(type, context, text);
    return;
  }
  std::string named;
  for (const char* variable : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
    if (qEnvironmentVariableIsEmpty(variable)) continue;
    named += (named.empty() ? "" : ", ") + std::string(variable) + "=" + qgetenv(variable).toStdString();
  }
  const std::string message =
      kNoDisplay + ("the window could not be opened with " + named) + kUseTheBatchProgram;
  std::fputs(message.c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  // Answered without a window, so a terminal without a display (or help2man) gets them.
  if (const auto text = qm::HelpOrVersionText(arguments)) {
    std::fputs(text->c_str(), stdout);
    return 0;
  }
  // Before any other thread exists, so that every later thread leaves the signals to it.
  qm::StopSignals stopSignals;

  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    if (qm::HasDumpOption(arguments)) {
      // The language dump shows no window, so it needs no display, nor one that opens.
      qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
      std::fputs((kNoDisplay + std::string("DISPLAY is not set") + kUseTheBatchProgram).c_str(), stderr);
      return 1;
    }
  }

  qm::InitHttpLayer();
  qtMessageHandler = qInstallMessageHandler(OnStartupMessage);
  QApplication app(argc, argv);
  qInstallMessageHandler(qtMessageHandler);
  // After Qt's own setlocale, which keeps the C locale's ASCII.
  qm::UseEnvironmentCharacterType();
  qm::SetProgramTitle();
  QApplication::setQuitOnLastWindowClosed(false);  // the main window's close ends the program

  qm::Program program(QCoreApplication::applicationFilePath().toStdString());
  program.CloseOnSignals(stopSignals);
  // Qt has taken its own options (-platform, -style...) out of argv, so that none of
  // them or their values is taken for the list file.
  switch (program.Start(std::vector<std::string>(argv, argv + argc))) {
    case qm::StartupResult::Exit:
      return 0;
    case qm::StartupResult::Failed:
      return 1;
    case qm::StartupResult::Continue:
      break;
  }
  if (qm::BenchRunRequested(arguments)) return qm::BenchRun(program);  // bench/run only
  program.fMain.show();
  return app.exec();
}
