/*
 * Asks for a file name through Qt's static dialogs, starting each at its last choice, unless a
 * replacement provider answers first.
 */
#include "ui/FileDialogs.h"

#include <QFileDialog>

namespace qm {

std::optional<std::string> QtFileDialogs::OpenFile() {
  if (replacement_) return replacement_->OpenFile();
  const QString f = QFileDialog::getOpenFileName(parent_, QString(), QString::fromStdString(OpenFileName));
  // Qt returns an empty name on a cancel; the remembered one stays.
  if (f.isEmpty()) return std::nullopt;
  OpenFileName = f.toStdString();
  return OpenFileName;
}

std::optional<std::string> QtFileDialogs::SaveFile() {
  if (replacement_) return replacement_->SaveFile();
  const QString f = QFileDialog::getSaveFileName(parent_, QString(), QString::fromStdString(SaveFileName));
  if (f.isEmpty()) return std::nullopt;
  SaveFileName = f.toStdString();
  return SaveFileName;
}

}  // namespace qm
