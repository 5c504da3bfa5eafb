#pragma once
// The position storage of one window (ips): its placement in a profile file, under
// section "TApplication." + window name, keys window name + "_Height", "_Left", "_Top",
// "_Width" and "_Visible".
#include <functional>
#include <string>
#include <vector>

#include "settings/IniFile.h"
#include "settings/UiSeams.h"

namespace qm {

class TIniPropStorage {
 public:
  // window may be null (then only OnSavingProperties and the direct writes do anything).
  // defaultFileName is used while FileName is empty.
  TIniPropStorage(IWindowGeometry* window, std::string windowName, std::string defaultFileName);

  std::string FileName;  // empty: the default profile file
  std::function<void()> OnSavingProperties;

  IWindowGeometry* Window() const { return window_; }
  std::string EffectiveFileName() const;  // FileName, or the default profile file

  // OnSavingProperties, then the window's stored properties into the file.
  void Save();
  // The stored properties applied to the window; missing keys leave a property as it is.
  void Restore();

  // Opens the file the storage points at, for writes of further entries (then Save it).
  IniFile OpenIni() const;

 private:
  IWindowGeometry* window_;
  std::string windowName_;
  std::string section_;
  std::string defaultFileName_;
};

using TIPSDynArray = std::vector<TIniPropStorage*>;

}  // namespace qm
