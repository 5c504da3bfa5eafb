#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

#include "http/HttpLayer.h"
#include "tests/support/TestFiles.h"
#include "ui/ProgramTitle.h"

int main(int argc, char** argv) {
  // Window tests never need a display (test discovery runs without ctest's environment).
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // A config folder of the run's own: no test reaches the user's.
  const qm::test::TempDir config;
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.Path().string()));
  qm::InitHttpLayer();
  QApplication app(argc, argv);
  QLocale::setDefault(QLocale::c());  // decimal point '.', whatever the machine's locale
  qm::SetProgramTitle();
  QApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
