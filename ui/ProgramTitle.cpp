#include "ui/ProgramTitle.h"

#include <QApplication>
#include <QIcon>

#include "common/ApplicationTitle.h"

// The icons are in a static library: its resources are brought in by name.
static void InitIconResources() {
  Q_INIT_RESOURCE(icons);
}

namespace qm {

void SetProgramTitle() {
  QCoreApplication::setApplicationName(kApplicationTitle);
  // The desktop entry's name without ".desktop": desktops group the windows under it.
  QGuiApplication::setDesktopFileName(kDesktopFileName);
  InitIconResources();
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
  QApplication::setWindowIcon(icon);
}

}  // namespace qm
