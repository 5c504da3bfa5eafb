#pragma once
// The settings window's OpenDialog1 and SaveDialog1 as the settings subsystem's file
// dialogs (profile and language file commands).
#include <string>

#include "ui/FileDialogs.h"

namespace qm {

class TFormSettings;

class QtFileDialogs final : public IFileDialogs {
 public:
  explicit QtFileDialogs(TFormSettings* form) : form_(form) {}

  std::optional<std::string> OpenFile() override;
  std::optional<std::string> SaveFile() override;

 private:
  TFormSettings* form_;
};

}  // namespace qm
