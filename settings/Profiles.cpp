#include "settings/Profiles.h"

#include <filesystem>
#include <iostream>
#include <string_view>

#include "common/Files.h"
#include "settings/BusyCursor.h"
#include "settings/IniFile.h"
#include "settings/ParameterPairs.h"
#include "settings/ProfileLayout.h"
#include "settings/ProfileReader.h"
#include "settings/ProfileWriter.h"

namespace qm {

Profiles::Profiles(ParameterTable& table, Localizer& localizer, SettingsHooks& hooks, IFileDialogs& dialogs,
                   std::string programPath, std::function<std::vector<IWindowGeometry*>()> windows)
    : Profiles(table, localizer, hooks, &dialogs, std::move(programPath), std::move(windows)) {}

Profiles::Profiles(ParameterTable& table, Localizer& localizer, SettingsHooks& hooks, std::string programPath)
    : Profiles(table, localizer, hooks, nullptr, std::move(programPath), {}) {}

Profiles::Profiles(ParameterTable& table, Localizer& localizer, SettingsHooks& hooks, IFileDialogs* dialogs,
                   std::string programPath, std::function<std::vector<IWindowGeometry*>()> windows)
    : mDefaultIPS(DefaultProfileText()),
      Location(programPath, SettingsEnvironment::OfProcess()),
      table_(table),
      localizer_(localizer),
      hooks_(hooks),
      dialogs_(dialogs),
      programPath_(std::move(programPath)),
      windows_(std::move(windows)) {}

Profiles::~Profiles() = default;

std::optional<std::string> Profiles::OpenFile() {
  return dialogs_ ? dialogs_->OpenFile() : std::nullopt;
}

std::optional<std::string> Profiles::SaveFile() {
  return dialogs_ ? dialogs_->SaveFile() : std::nullopt;
}

std::string Profiles::DefaultProfileName() const {
  std::filesystem::path p = std::filesystem::path(programPath_).filename();
  if (p.empty()) return ".ini";
  p.replace_extension(".ini");
  return p.string();
}

std::string Profiles::DefaultProfileFileName() const {
  return Location.Locate(DefaultProfileName()).Write;
}

TIPSDynArray Profiles::GetIPSArray() {
  if (!ips_.empty()) return ips_;
  std::vector<IWindowGeometry*> windows;
  if (windows_) windows = windows_();
  for (const char* name : kPlacedWindows) {
    IWindowGeometry* window = nullptr;
    for (IWindowGeometry* w : windows)
      if (w && EqualsNoCase(w->Name(), name)) window = w;
    auto storage =
        std::make_unique<TIniPropStorage>(table_.Placement(name), window, name, DefaultProfileFileName());
    if (std::string_view(name) == kSettingsWindow) {
      storage->OnSavingProperties = [this] { ipsSavingProperties(); };
      settingsStorage_ = storage.get();
    }
    ips_.push_back(storage.get());
    storages_.push_back(std::move(storage));
  }
  return ips_;
}

TIniPropStorage& Profiles::SettingsStorage() {
  GetIPSArray();
  return *settingsStorage_;
}

IWindowGeometry* Profiles::SettingsWindow() {
  return SettingsStorage().Window();
}

void Profiles::ApplyIPS(const std::string& fileName, TIPSAction action, const TIPSDynArray& storages) {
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

class Profiles::StoragesPointedAt {
 public:
  StoragesPointedAt(Profiles& profiles, const std::string& fileName, TIPSAction action, std::string back)
      : profiles_(profiles), back_(std::move(back)) {
    // Pointed back also when the action fails half-way through the storages.
    try {
      profiles_.ApplyIPS(fileName, action, profiles_.GetIPSArray());
    } catch (...) {
      PointBack();
      throw;
    }
  }
  ~StoragesPointedAt() { PointBack(); }
  StoragesPointedAt(const StoragesPointedAt&) = delete;
  StoragesPointedAt& operator=(const StoragesPointedAt&) = delete;

 private:
  void PointBack() { profiles_.ApplyIPS(back_, TIPSAction::iaSetFile, profiles_.GetIPSArray()); }
  Profiles& profiles_;
  std::string back_;
};

void Profiles::Notice(const std::string& text) {
  if (hooks_.Notice)
    hooks_.Notice(text);
  else
    std::cerr << text << std::endl;
}

bool Profiles::SetCurrentProfile() {
  return localizer_.SetLanguage(table_.ParamAsString(ParameterRow::Language));
}

// A refused language file leaves the language in effect, but the rows just filled have
// none of its labels: at start-up nothing has shown English yet, and the rows it hides
// would show and be read (a stored dump switch among them).
void Profiles::ApplyLanguageOfFilledRows() {
  if (!SetCurrentProfile()) localizer_.ApplyCurrentLanguage();
}

void Profiles::ResetSettingsOnly() {
  table_.mTemporaryMemo = table_.mDefaultValues;
  table_.FillParameterRows(table_.mTemporaryMemo);
  table_.ShowLabels(table_.mDefaultLabels);
  ApplyLanguageOfFilledRows();
  table_.FitLabelColumn();
}

void Profiles::WriteParameters(TIniPropStorage& storage, const Lines& values, bool withColumnWidth) {
  IniFile ini = storage.OpenIni();
  qm::WriteParameterList(ini, values);
  if (withColumnWidth) WriteValueColumnWidth(ini, table_.ValueColumnWidth());
  ini.Save();
}

void Profiles::WriteParameterList() {
  table_.mTemporaryMemo = table_.ValuesToStore();
  table_.mCurrentValues = table_.mTemporaryMemo;
  WriteParameters(SettingsStorage(), table_.mCurrentValues, false);
}

void Profiles::ipsSavingProperties() {
  TIniPropStorage& storage = SettingsStorage();
  if (storage.FileName.empty()) return;
  table_.mTemporaryMemo = table_.ValuesToStore();
  table_.mCurrentValues = table_.mTemporaryMemo;
  WriteParameters(storage, table_.mCurrentValues, true);
}

void Profiles::LoadProfile(const std::string& fileName, bool wholeProfile, const std::string& parametersText,
                           const std::string& pairDelimiter, const std::string& nameValueDelimiter) {
  BusyCursor busy(hooks_);
  const std::string name = fileName.empty() ? ProfileFileName : fileName;
  StoragesPointedAt pointed(*this, name, TIPSAction::iaSetFile, SettingsStorage().FileName);

  table_.mTemporaryMemo = table_.mCurrentValues;
  if (table_.mTemporaryMemo.empty()) table_.mTemporaryMemo = table_.mDefaultValues;

  const bool exists = IsExistingFile(name);
  // The width the user gave the value column is the default of the stored one.
  table_.CopyOut();
  std::int32_t columnWidth = table_.ValueColumnWidth();
  if (exists) {
    IniFile ini(name);
    columnWidth = ReadValueColumnWidth(ini, columnWidth);
    std::optional<Lines> values = ReadParameterList(ini);
    table_.mCurrentValues = values ? std::move(*values) : table_.mDefaultValues;
    Lines& current = table_.mCurrentValues;
    for (size_t i = 0; i < current.size(); ++i)
      if (TrimBlanks(current[i]) == kNotStoredValue && i < table_.mTemporaryMemo.size())
        current[i] = table_.mTemporaryMemo[i];
  }

  if (table_.mCurrentValues.empty()) {
    ResetSettingsOnly();
  } else {
    ApplyParameterPairs(parametersText, pairDelimiter, nameValueDelimiter, table_.mCurrentValues,
                        [this](const std::string& text) { Notice(text); });
    table_.mTemporaryMemo = table_.mCurrentValues;
    table_.FillParameterRows(table_.mTemporaryMemo);
    if (wholeProfile) {
      ApplyIPS("", TIPSAction::iaRestore, GetIPSArray());
      ApplyLanguageOfFilledRows();
    }
    table_.FitLabelColumn();
  }

  if (exists) {
    table_.SetValueColumnWidth(columnWidth);
  } else {
    FitSettingsWindow();
  }
}

void Profiles::SaveProfile(const std::string& fileName) {
  BusyCursor busy(hooks_);
  const std::string name = fileName.empty() ? ProfileFileName : fileName;
  if (name.empty()) return;
  Location.PrepareWrite(name);
  if (name == ProfileFileName && !ProfileSourceFileName.empty() && ProfileSourceFileName != name &&
      !IsExistingFile(name) && IsExistingFile(ProfileSourceFileName))
    WriteFileAtomically(name, ReadWholeFile(ProfileSourceFileName));
  ApplyIPS(name, TIPSAction::iaSave, GetIPSArray());
}

void Profiles::FitSettingsWindow() {
  table_.SetValueColumnWidth(150);
  const int total = table_.ShownRowsHeight();
  IWindowGeometry* window = SettingsWindow();
  if (window && window->Height() - total != 10) window->SetHeight(total + 28);
}

void Profiles::LoadProfileDialog(bool wholeProfile) {
  if (auto file = OpenFile()) LoadProfile(*file, wholeProfile, "", "", "");
}

void Profiles::SaveProfileDialog() {
  if (auto file = SaveFile()) SaveProfile(*file);
}

void Profiles::ParamsSave() {
  auto file = SaveFile();
  if (!file) return;
  BusyCursor busy(hooks_);
  StoragesPointedAt pointed(*this, *file, TIPSAction::iaSetFile, ProfileFileName);
  WriteParameterList();
}

void Profiles::IPSLoad() {
  auto file = OpenFile();
  if (!file) return;
  BusyCursor busy(hooks_);
  StoragesPointedAt pointed(*this, *file, TIPSAction::iaRestore, ProfileFileName);
}

void Profiles::IPSSave() {
  auto file = SaveFile();
  if (!file) return;
  BusyCursor busy(hooks_);
  StoragesPointedAt pointed(*this, *file, TIPSAction::iaSave, ProfileFileName);
}

void Profiles::IPSReset() {
  BusyCursor busy(hooks_);
  const std::string f = DefaultProfileFileName();
  Location.PrepareWrite(f);
  WriteTextFile(f, mDefaultIPS);
  {
    StoragesPointedAt pointed(*this, f, TIPSAction::iaSetFile, ProfileFileName);
    WriteParameterList();
  }
  LoadProfile(f, true, "", "", "");
}

void Profiles::ResetProfile() {
  BusyCursor busy(hooks_);
  const std::string f = DefaultProfileFileName();
  Location.PrepareWrite(f);
  WriteTextFile(f, mDefaultIPS);
  {
    StoragesPointedAt pointed(*this, f, TIPSAction::iaSetFile, ProfileFileName);
    table_.mTemporaryMemo = table_.mDefaultValues;
    table_.mCurrentValues = table_.mTemporaryMemo;
    WriteParameters(SettingsStorage(), table_.mCurrentValues, false);
  }
  LoadProfile(f, true, "", "", "");
}

}  // namespace qm
