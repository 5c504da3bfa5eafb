#include "settings/TIniPropStorage.h"

#include "settings/ParameterRow.h"

namespace qm {

namespace {

// The stored sizes and positions in the order they are read and written; "Visible" follows.
struct StoredInteger {
  const char* Name;
  std::optional<std::int32_t> WindowPlacement::*Field;
  int (IWindowGeometry::*Get)() const;
  void (IWindowGeometry::*Set)(int);
};
constexpr StoredInteger kStoredIntegers[] = {
    {"Height", &WindowPlacement::Height, &IWindowGeometry::Height, &IWindowGeometry::SetHeight},
    {"Left", &WindowPlacement::Left, &IWindowGeometry::Left, &IWindowGeometry::SetLeft},
    {"Top", &WindowPlacement::Top, &IWindowGeometry::Top, &IWindowGeometry::SetTop},
    {"Width", &WindowPlacement::Width, &IWindowGeometry::Width, &IWindowGeometry::SetWidth},
};

}  // namespace

TIniPropStorage::TIniPropStorage(WindowPlacement& placement, IWindowGeometry* window, std::string windowName,
                                 std::string defaultFileName)
    : placement_(placement),
      window_(window),
      windowName_(std::move(windowName)),
      section_("TApplication." + windowName_),
      defaultFileName_(std::move(defaultFileName)) {}

std::string TIniPropStorage::EffectiveFileName() const {
  return FileName.empty() ? defaultFileName_ : FileName;
}

IniFile TIniPropStorage::OpenIni() const {
  return IniFile(EffectiveFileName());
}

void TIniPropStorage::Save() {
  if (OnSavingProperties) OnSavingProperties();
  if (window_) {
    for (const StoredInteger& stored : kStoredIntegers) placement_.*stored.Field = (window_->*stored.Get)();
    placement_.Visible = window_->Visible();
  }
  bool any = placement_.Visible.has_value();
  for (const StoredInteger& stored : kStoredIntegers) any = any || (placement_.*stored.Field).has_value();
  if (!any) return;

  IniFile ini = OpenIni();
  for (const StoredInteger& stored : kStoredIntegers)
    if (const auto& value = placement_.*stored.Field)
      ini.WriteInteger(section_, windowName_ + "_" + stored.Name, *value);
  if (placement_.Visible) ini.WriteInteger(section_, windowName_ + "_Visible", *placement_.Visible ? 1 : 0);
  ini.Save();
}

void TIniPropStorage::Restore() {
  IniFile ini = OpenIni();
  for (const StoredInteger& stored : kStoredIntegers) {
    std::optional<std::int32_t>& value = placement_.*stored.Field;
    // A key the file lacks leaves the window as it is.
    if (window_) value = (window_->*stored.Get)();
    std::int32_t read = 0;
    if (TryParseInteger(ini.ReadString(section_, windowName_ + "_" + stored.Name, ""), read)) value = read;
    if (window_) (window_->*stored.Set)(*value);
  }
  if (window_) placement_.Visible = window_->Visible();
  const std::int32_t unset = ParamIntMissing;
  const std::int32_t visible = ini.ReadInteger(section_, windowName_ + "_Visible", unset);
  if (visible == unset) return;
  placement_.Visible = visible != 0;
  if (window_) window_->SetVisible(visible != 0);
}

}  // namespace qm
