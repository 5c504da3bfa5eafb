#pragma once
// The settings window's OpenDialog1 / SaveDialog1 as the profile and language commands use
// them (ui/QtFileDialogs); they keep the last chosen name.
#include <optional>
#include <string>

namespace qm {

class IFileDialogs {
 public:
  virtual ~IFileDialogs() = default;
  virtual std::optional<std::string> OpenFile() = 0;  // empty when cancelled
  virtual std::optional<std::string> SaveFile() = 0;  // empty when cancelled
};

}  // namespace qm
