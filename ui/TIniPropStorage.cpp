#include "ui/TIniPropStorage.h"

#include "settings/IniFile.h"
#include "settings/ProfileReader.h"
#include "settings/ProfileWriter.h"

namespace qm {

namespace {

// The window's sizes and position, taken and set in the order the profile stores them.
struct StoredInteger {
  std::optional<std::int32_t> WindowPlacement::*Field;
  int (IWindowGeometry::*Get)() const;
  void (IWindowGeometry::*Set)(int);
};
constexpr StoredInteger kStoredIntegers[] = {
    {&WindowPlacement::Height, &IWindowGeometry::Height, &IWindowGeometry::SetHeight},
    {&WindowPlacement::Left, &IWindowGeometry::Left, &IWindowGeometry::SetLeft},
    {&WindowPlacement::Top, &IWindowGeometry::Top, &IWindowGeometry::SetTop},
    {&WindowPlacement::Width, &IWindowGeometry::Width, &IWindowGeometry::SetWidth},
};

}  // namespace

TIniPropStorage::TIniPropStorage(WindowPlacement& placement, IWindowGeometry* window, std::string windowName,
                                 std::string defaultFileName)
    : placement_(placement),
      window_(window),
      windowName_(std::move(windowName)),
      defaultFileName_(std::move(defaultFileName)) {}

std::string TIniPropStorage::EffectiveFileName() const {
  return FileName.empty() ? defaultFileName_ : FileName;
}

void TIniPropStorage::Save() {
  if (OnSavingProperties) OnSavingProperties();
  if (window_) {
    for (const StoredInteger& stored : kStoredIntegers) placement_.*stored.Field = (window_->*stored.Get)();
    placement_.Visible = window_->Visible();
  }
  if (placement_.Empty()) return;
  IniFile ini(EffectiveFileName());
  WritePlacement(ini, windowName_, placement_);
  ini.Save();
}

void TIniPropStorage::Restore() {
  WindowPlacement stored;
  ReadPlacement(IniFile(EffectiveFileName()), windowName_, stored);
  for (const StoredInteger& size : kStoredIntegers) {
    std::optional<std::int32_t>& value = placement_.*size.Field;
    // A key the file lacks leaves the window as it is.
    if (window_) value = (window_->*size.Get)();
    if (stored.*size.Field) value = stored.*size.Field;
    if (window_) (window_->*size.Set)(*value);
  }
  if (window_) placement_.Visible = window_->Visible();
  if (!stored.Visible) return;
  placement_.Visible = stored.Visible;
  if (window_) window_->SetVisible(*stored.Visible);
}

}  // namespace qm
