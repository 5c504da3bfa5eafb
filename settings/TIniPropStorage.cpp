#include "settings/TIniPropStorage.h"

#include "settings/ParameterRow.h"

namespace qm {

namespace {

const char* const kStoredProperties[] = {"Height", "Left", "Top", "Width", "Visible"};

}  // namespace

TIniPropStorage::TIniPropStorage(IWindowGeometry* window, std::string windowName, std::string defaultFileName)
    : window_(window),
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
  if (!window_) return;
  IniFile ini = OpenIni();
  const int values[] = {window_->Height(), window_->Left(), window_->Top(), window_->Width(),
                        window_->Visible() ? 1 : 0};
  for (size_t i = 0; i < 5; ++i)
    ini.WriteInteger(section_, windowName_ + "_" + kStoredProperties[i], values[i]);
  ini.Save();
}

void TIniPropStorage::Restore() {
  if (!window_) return;
  IniFile ini = OpenIni();
  auto key = [&](const char* property) { return windowName_ + "_" + property; };
  window_->SetHeight(ini.ReadInteger(section_, key("Height"), window_->Height()));
  window_->SetLeft(ini.ReadInteger(section_, key("Left"), window_->Left()));
  window_->SetTop(ini.ReadInteger(section_, key("Top"), window_->Top()));
  window_->SetWidth(ini.ReadInteger(section_, key("Width"), window_->Width()));
  const std::int32_t unset = ParamIntMissing;
  std::int32_t visible = ini.ReadInteger(section_, key("Visible"), unset);
  if (visible != unset) window_->SetVisible(visible != 0);
}

}  // namespace qm
