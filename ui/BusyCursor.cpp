#include "ui/BusyCursor.h"

#include <QApplication>

namespace qm {

void ShowWaitCursor(bool busy) {
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

}  // namespace qm
