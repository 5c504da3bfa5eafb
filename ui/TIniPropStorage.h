#pragma once
// The position storage of one window (ips): its placement in a profile file, under
// section "TApplication." + window name, keys window name + "_Height", "_Left", "_Top",
// "_Width" and "_Visible" (settings/ProfileReader, settings/ProfileWriter). The placement
// is the window's entry of the Settings value; where the window exists, Restore copies
// what it read into it and Save copies it out.
#include <functional>
#include <string>
#include <vector>

#include "settings/Settings.h"
#include "ui/WindowGeometry.h"

namespace qm {

class TIniPropStorage {
 public:
  // window may be null: then the placement alone is restored and saved.
  // defaultFileName is used while FileName is empty.
  TIniPropStorage(WindowPlacement& placement, IWindowGeometry* window, std::string windowName,
                  std::string defaultFileName);

  std::string FileName;  // empty: the default profile file
  std::function<void()> OnSavingProperties;

  IWindowGeometry* Window() const { return window_; }
  std::string EffectiveFileName() const;  // FileName, or the default profile file

  // OnSavingProperties, then the placement (the window's, where there is one) into the
  // file; a placement without any field writes nothing.
  void Save();
  // The stored properties into the placement and the window; a missing key leaves a
  // property as it is.
  void Restore();

 private:
  WindowPlacement& placement_;
  IWindowGeometry* window_;
  std::string windowName_;
  std::string defaultFileName_;
};

using TIPSDynArray = std::vector<TIniPropStorage*>;

}  // namespace qm
