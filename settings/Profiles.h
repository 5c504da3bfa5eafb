#pragma once
// Profiles: window placements, the parameter list and the value column width in one
// INI file, and the load, save and reset commands of the settings menus.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/TextUtil.h"
#include "settings/Localizer.h"
#include "settings/ParameterTable.h"
#include "settings/SettingsLocation.h"
#include "settings/TIniPropStorage.h"
#include "settings/UiSeams.h"

namespace qm {

enum class TIPSAction { iaSetFile, iaRestore, iaSave };

class Profiles {
 public:
  // windows(): geometry of the windows that exist, found by name ("fMain", "fmAbout",
  // "FormSettings"); each storage copies its window's placement in and out.
  Profiles(ParameterTable& table, Localizer& localizer, SettingsHooks& hooks, IFileDialogs& dialogs,
           std::string programPath, std::function<std::vector<IWindowGeometry*>()> windows);
  // Without windows: the placements are the value's alone, and every file dialog counts
  // as cancelled.
  Profiles(ParameterTable& table, Localizer& localizer, SettingsHooks& hooks, std::string programPath);
  ~Profiles();

  std::string ProfileFileName;  // set once by ProcessCommandLine; where the profile is saved
  // The file start-up read the profile from when that is not ProfileFileName (an
  // administrator's profile beside an installed program): the first save starts from a
  // copy of it, so the lines the program does not write are kept.
  std::string ProfileSourceFileName;
  Lines mDefaultIPS;  // the 14 default lines
  // Where settings files are read and written; tests replace it.
  SettingsLocation Location;
  std::string DefaultProfileName() const;      // the program's file name with ".ini"
  std::string DefaultProfileFileName() const;  // where the default profile is written

  TIPSDynArray GetIPSArray();
  void ApplyIPS(const std::string& fileName, TIPSAction action, const TIPSDynArray& storages);

  bool SetCurrentProfile();  // false when row 1 names a language file that is refused
  void ResetSettingsOnly();
  void WriteParameterList();
  void ipsSavingProperties();

  void LoadProfile(const std::string& fileName, bool wholeProfile, const std::string& parametersText,
                   const std::string& pairDelimiter, const std::string& nameValueDelimiter);
  void SaveProfile(const std::string& fileName);
  void FitSettingsWindow();

  void LoadProfileDialog(bool wholeProfile);
  void SaveProfileDialog();
  void ParamsSave();
  void IPSLoad();
  void IPSSave();
  void IPSReset();
  void ResetProfile();

  // The storage of the settings window (a window-less one when no such window exists).
  TIniPropStorage& SettingsStorage();

 private:
  Profiles(ParameterTable& table, Localizer& localizer, SettingsHooks& hooks, IFileDialogs* dialogs,
           std::string programPath, std::function<std::vector<IWindowGeometry*>()> windows);

  // Points every storage at a file for the length of a scope, and back at another name
  // when the scope ends, whichever way it is left.
  class StoragesPointedAt;

  std::optional<std::string> OpenFile();  // empty when cancelled or without dialogs
  std::optional<std::string> SaveFile();
  void WriteParameters(TIniPropStorage& storage, const Lines& values, bool withColumnWidth);
  void Notice(const std::string& text);
  void ApplyLanguageOfFilledRows();
  IWindowGeometry* SettingsWindow();

  ParameterTable& table_;
  Localizer& localizer_;
  SettingsHooks& hooks_;
  IFileDialogs* dialogs_;
  std::string programPath_;
  std::function<std::vector<IWindowGeometry*>()> windows_;
  std::vector<std::unique_ptr<TIniPropStorage>> storages_;
  TIPSDynArray ips_;
  TIniPropStorage* settingsStorage_ = nullptr;
};

}  // namespace qm
