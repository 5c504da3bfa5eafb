#pragma once
// OpenDialog1 / SaveDialog1 of the settings window over QFileDialog. Each keeps the last
// chosen name; tests put a replacement in front of the real dialogs.
#include <string>

#include "settings/UiSeams.h"

class QWidget;

namespace qm {

class QtFileDialogs final : public IFileDialogs {
 public:
  explicit QtFileDialogs(QWidget* parent = nullptr) : parent_(parent) {}

  std::optional<std::string> OpenFile() override;
  std::optional<std::string> SaveFile() override;

  // While set, every call goes to this provider instead of a real dialog.
  void SetReplacement(IFileDialogs* replacement) { replacement_ = replacement; }

  std::string OpenFileName;  // last name of OpenDialog1
  std::string SaveFileName;  // last name of SaveDialog1

 private:
  QWidget* parent_;
  IFileDialogs* replacement_ = nullptr;
};

}  // namespace qm
