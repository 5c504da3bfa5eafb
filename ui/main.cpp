// Quillmark: checks how web servers answer a list of links.
#include <QApplication>
#include <string>
#include <vector>

#include "http/HttpRequests.h"
#include "ui/BenchRun.h"
#include "ui/Program.h"

int main(int argc, char** argv) {
  qm::InitHttpLayer();
  QApplication app(argc, argv);
  qm::SetProgramTitle();
  QApplication::setQuitOnLastWindowClosed(false);  // the main window's close ends the program

  qm::Program program(QCoreApplication::applicationFilePath().toStdString());
  const std::vector<std::string> arguments(argv, argv + argc);
  if (program.Start(arguments) == qm::StartupResult::Exit) return 0;
  if (qm::BenchRunRequested(arguments)) return qm::BenchRun(program);  // bench/run only
  program.fMain.show();
  return app.exec();
}
