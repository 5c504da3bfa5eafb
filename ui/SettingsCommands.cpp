#include "ui/SettingsCommands.h"

#include <string_view>

#include "common/Files.h"
#include "settings/IniFile.h"
#include "settings/ProfileLayout.h"

namespace qm {

SettingsCommands::SettingsCommands(Profiles& profiles, ParameterTable& table, Localizer& localizer,
                                   MessageTexts& texts, IFileDialogs& dialogs,
                                   std::function<std::vector<IWindowGeometry*>()> windows)
    : profiles_(profiles),
      table_(table),
      localizer_(localizer),
      texts_(texts),
      dialogs_(dialogs),
      windows_(std::move(windows)) {}

SettingsCommands::~SettingsCommands() = default;

StartupResult SettingsCommands::ProcessCommandLine(const std::vector<std::string>& arguments) {
  BusyCursor busy(SetBusyCursor);
  StartupLoad load;
  const StartupResult result = ReadCommandLine(arguments, profiles_, localizer_, texts_, load);
  if (result != StartupResult::Continue) return result;
  LoadProfile(load.FileName, true, load.ParametersText, load.PairDelimiter, load.NameValueDelimiter);
  if (IsExistingFile(load.FileName)) Recent.Read(IniFile(load.FileName));
  return result;
}

TIPSDynArray SettingsCommands::GetIPSArray() {
  if (!ips_.empty()) return ips_;
  std::vector<IWindowGeometry*> windows;
  if (windows_) windows = windows_();
  for (const char* name : kPlacedWindows) {
    IWindowGeometry* window = nullptr;
    for (IWindowGeometry* w : windows)
      if (w && EqualsNoCase(w->Name(), name)) window = w;
    auto storage = std::make_unique<TIniPropStorage>(table_.Placement(name), window, name,
                                                     profiles_.DefaultProfileFileName());
    if (std::string_view(name) == kSettingsWindow) {
      storage->OnSavingProperties = [this] { ipsSavingProperties(); };
      settingsStorage_ = storage.get();
    }
    ips_.push_back(storage.get());
    storages_.push_back(std::move(storage));
  }
  return ips_;
}

TIniPropStorage& SettingsCommands::SettingsStorage() {
  GetIPSArray();
  return *settingsStorage_;
}

void SettingsCommands::ApplyIPS(const std::string& fileName, TIPSAction action,
                                const TIPSDynArray& storages) {
  for (TIniPropStorage* storage : storages) {
    switch (action) {
      case TIPSAction::iaSetFile:
        storage->FileName = fileName;
        break;
      case TIPSAction::iaRestore:
        if (IsExistingFile(fileName)) storage->FileName = fileName;
        storage->Restore();
        break;
      case TIPSAction::iaSave:
        storage->FileName = fileName;
        storage->Save();
        break;
    }
  }
}

class SettingsCommands::StoragesPointedAt {
 public:
  StoragesPointedAt(SettingsCommands& commands, const std::string& fileName, TIPSAction action,
                    std::string back)
      : commands_(commands), back_(std::move(back)) {
    // Pointed back also when the action fails half-way through the storages.
    try {
      commands_.ApplyIPS(fileName, action, commands_.GetIPSArray());
    } catch (...) {
      PointBack();
      throw;
    }
  }
  ~StoragesPointedAt() { PointBack(); }
  StoragesPointedAt(const StoragesPointedAt&) = delete;
  StoragesPointedAt& operator=(const StoragesPointedAt&) = delete;

 private:
  void PointBack() { commands_.ApplyIPS(back_, TIPSAction::iaSetFile, commands_.GetIPSArray()); }
  SettingsCommands& commands_;
  std::string back_;
};

bool SettingsCommands::SetCurrentProfile() {
  BusyCursor busy(SetBusyCursor);
  return profiles_.SetCurrentProfile();
}

void SettingsCommands::ResetSettingsOnly() {
  BusyCursor busy(SetBusyCursor);
  profiles_.ResetSettingsOnly();
}

void SettingsCommands::WriteParameterList() {
  profiles_.WriteParameterList(SettingsStorage().EffectiveFileName());
}

void SettingsCommands::ipsSavingProperties() {
  TIniPropStorage& storage = SettingsStorage();
  if (storage.FileName.empty()) return;
  profiles_.WriteParameterList(storage.FileName, true);
}

// The steps of Profiles::LoadProfile, with the windows restored by their storages.
void SettingsCommands::LoadProfile(const std::string& fileName, bool wholeProfile,
                                   const std::string& parametersText, const std::string& pairDelimiter,
                                   const std::string& nameValueDelimiter) {
  BusyCursor busy(SetBusyCursor);
  const std::string name = profiles_.NameOrProfile(fileName);
  StoragesPointedAt pointed(*this, name, TIPSAction::iaSetFile, SettingsStorage().FileName);
  const ProfileRead read = profiles_.ReadProfile(name, parametersText, pairDelimiter, nameValueDelimiter);
  if (read.Filled) {
    if (wholeProfile) {
      ApplyIPS("", TIPSAction::iaRestore, GetIPSArray());
      profiles_.ApplyLanguageOfFilledRows();
    }
    table_.FitLabelColumn();
  }
  if (read.Exists)
    table_.SetValueColumnWidth(read.ColumnWidth);
  else
    FitSettingsWindow();
}

void SettingsCommands::SaveProfile(const std::string& fileName) {
  BusyCursor busy(SetBusyCursor);
  const std::string name = profiles_.PrepareSave(fileName);
  if (name.empty()) return;
  ApplyIPS(name, TIPSAction::iaSave, GetIPSArray());
  IniFile ini(name);
  if (Recent.Write(ini)) ini.Save();
}

void SettingsCommands::FitSettingsWindow() {
  profiles_.FitValueColumn();
  const int total = table_.ShownRowsHeight();
  IWindowGeometry* window = SettingsStorage().Window();
  if (window && window->Height() - total != 10) window->SetHeight(total + 28);
}

void SettingsCommands::LoadProfileDialog(bool wholeProfile) {
  if (auto file = dialogs_.OpenFile()) LoadProfile(*file, wholeProfile, "", "", "");
}

void SettingsCommands::SaveProfileDialog() {
  if (auto file = dialogs_.SaveFile()) SaveProfile(*file);
}

void SettingsCommands::ParamsSave() {
  auto file = dialogs_.SaveFile();
  if (!file) return;
  BusyCursor busy(SetBusyCursor);
  StoragesPointedAt pointed(*this, *file, TIPSAction::iaSetFile, profiles_.ProfileFileName);
  WriteParameterList();
}

void SettingsCommands::IPSLoad() {
  auto file = dialogs_.OpenFile();
  if (!file) return;
  BusyCursor busy(SetBusyCursor);
  StoragesPointedAt pointed(*this, *file, TIPSAction::iaRestore, profiles_.ProfileFileName);
}

void SettingsCommands::IPSSave() {
  auto file = dialogs_.SaveFile();
  if (!file) return;
  BusyCursor busy(SetBusyCursor);
  StoragesPointedAt pointed(*this, *file, TIPSAction::iaSave, profiles_.ProfileFileName);
}

void SettingsCommands::IPSReset() {
  BusyCursor busy(SetBusyCursor);
  const std::string f = profiles_.WriteDefaultProfile();
  {
    StoragesPointedAt pointed(*this, f, TIPSAction::iaSetFile, profiles_.ProfileFileName);
    WriteParameterList();
  }
  LoadProfile(f, true, "", "", "");
}

void SettingsCommands::ResetProfile() {
  BusyCursor busy(SetBusyCursor);
  const std::string f = profiles_.WriteDefaultProfile();
  {
    StoragesPointedAt pointed(*this, f, TIPSAction::iaSetFile, profiles_.ProfileFileName);
    profiles_.WriteDefaultParameterList(SettingsStorage().EffectiveFileName());
  }
  LoadProfile(f, true, "", "", "");
}

void SettingsCommands::SetLanguage(const std::string& name) {
  BusyCursor busy(SetBusyCursor);
  localizer_.SetLanguage(name);
}

void SettingsCommands::LoadLanguageFileDialog() {
  auto file = dialogs_.OpenFile();
  if (!file) return;
  BusyCursor busy(SetBusyCursor);
  localizer_.LoadLanguageFile(*file);
}

void SettingsCommands::SaveLanguageFileDialog() {
  auto file = dialogs_.SaveFile();
  if (!file) return;
  BusyCursor busy(SetBusyCursor);
  localizer_.SaveLanguageFile(*file);
}

}  // namespace qm
