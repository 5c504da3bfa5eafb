// Quillmark: checks how web servers answer a list of links.
#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "common/StopSignals.h"
#include "http/HttpLayer.h"
#include "ui/BenchRun.h"
#include "ui/Program.h"
#include "ui/ProgramHelp.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  // Answered without a window, so a terminal without a display (or help2man) gets them.
  if (const auto text = qm::HelpOrVersionText(arguments)) {
    std::fputs(text->c_str(), stdout);
    return 0;
  }
  // Before any other thread exists, so that every later thread leaves the signals to it.
  qm::StopSignals stopSignals;

  const bool noDisplay = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
                         qEnvironmentVariableIsEmpty("DISPLAY") &&
                         qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  if (noDisplay) {
    // The language dump shows no window: it uses the offscreen platform instead.
    if (qm::HasDumpOption(arguments)) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
      // Qt would abort, core and all, after lines about its platform plugins.
      std::fputs(
          "quillmark: no display to open the window on (DISPLAY is not set); "
          "quillmark-check checks a list without a window\n",
          stderr);
      return 1;
    }
  }

  qm::InitHttpLayer();
  QApplication app(argc, argv);
  // After Qt's own setlocale, which keeps the C locale's ASCII.
  qm::UseEnvironmentCharacterType();
  qm::SetProgramTitle();
  QApplication::setQuitOnLastWindowClosed(false);  // the main window's close ends the program

  qm::Program program(QCoreApplication::applicationFilePath().toStdString());
  program.CloseOnSignals(stopSignals);
  switch (program.Start(arguments)) {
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
