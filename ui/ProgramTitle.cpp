#include <QCoreApplication>

#include "engine/OutputFiles.h"
#include "ui/ProgramTitle.h"

namespace qm {

void SetProgramTitle() {
  QCoreApplication::setApplicationName(kApplicationTitle);
  SetApplicationTitle(kApplicationTitle);
}

}  // namespace qm
