// Kept apart from the settings headers: both declare a FileError class.
#include <QCoreApplication>

#include "engine/OutputFiles.h"
#include "ui/ProgramTitle.h"

namespace qm {

void SetProgramTitle() {
  QCoreApplication::setApplicationName(kApplicationTitle);
  SetApplicationTitle(kApplicationTitle);
}

}  // namespace qm
