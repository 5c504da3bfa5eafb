/*
 * Runs the settings window's own dialog objects; a cancelled dialog gives nullopt, a confirmed one
 * the name left in FileName.
 */
#include "ui/QtFileDialogs.h"

#include "ui/SettingsWindow.h"

namespace qm {

std::optional<std::string> QtFileDialogs::OpenFile() {
  if (!form_->OpenDialog1.Execute()) return std::nullopt;
  return form_->OpenDialog1.FileName;
}

std::optional<std::string> QtFileDialogs::SaveFile() {
  if (!form_->SaveDialog1.Execute()) return std::nullopt;
  return form_->SaveDialog1.FileName;
}

}  // namespace qm
