/*
 * Sets Qt's application name, which Program's message boxes use as their title.
 */
#include <QCoreApplication>

#include "ui/ProgramTitle.h"

#include "common/ApplicationTitle.h"

namespace qm {

void SetProgramTitle() {
  QCoreApplication::setApplicationName(kApplicationTitle);
}

}  // namespace qm
