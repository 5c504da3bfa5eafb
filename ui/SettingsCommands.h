#pragma once
// The settings menus' commands of both windows: profiles, parameters, window placements
// and languages. They read and write through settings/Profiles and settings/Localizer,
// keep each window's position storage (ips) and show the busy cursor while they work; a
// command that asks for a file does nothing when its dialog is cancelled.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "settings/CommandLine.h"
#include "settings/Localizer.h"
#include "settings/ParameterTable.h"
#include "settings/Profiles.h"
#include "settings/RecentLists.h"
#include "ui/BusyCursor.h"
#include "ui/FileDialogs.h"
#include "ui/TIniPropStorage.h"
#include "ui/WindowGeometry.h"

namespace qm {

enum class TIPSAction { iaSetFile, iaRestore, iaSave };

class SettingsCommands {
 public:
  // windows(): geometry of the windows that exist, found by name ("fMain", "fmAbout",
  // "FormSettings"); each storage copies its window's placement in and out.
  SettingsCommands(Profiles& profiles, ParameterTable& table, Localizer& localizer, MessageTexts& texts,
                   IFileDialogs& dialogs, std::function<std::vector<IWindowGeometry*>()> windows);
  ~SettingsCommands();
  SettingsCommands(const SettingsCommands&) = delete;
  SettingsCommands& operator=(const SettingsCommands&) = delete;

  // The main window's recent lists: read at start-up, written with every whole save.
  RecentLists Recent;

  // How the busy cursor is shown; tests replace it.
  std::function<void(bool busy)> SetBusyCursor = ShowWaitCursor;

  // Start-up's command line, with the windows restored from the profile.
  StartupResult ProcessCommandLine(const std::vector<std::string>& arguments);

  TIPSDynArray GetIPSArray();
  void ApplyIPS(const std::string& fileName, TIPSAction action, const TIPSDynArray& storages);
  // The storage of the settings window (a window-less one when no such window exists).
  TIniPropStorage& SettingsStorage();

  bool SetCurrentProfile();
  void ResetSettingsOnly();
  void WriteParameterList();  // through the settings window's storage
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

  void SetLanguage(const std::string& name);
  void LoadLanguageFileDialog();
  void SaveLanguageFileDialog();

 private:
  // Points every storage at a file for the length of a scope, and back at another name
  // when the scope ends, whichever way it is left.
  class StoragesPointedAt;

  Profiles& profiles_;
  ParameterTable& table_;
  Localizer& localizer_;
  MessageTexts& texts_;
  IFileDialogs& dialogs_;
  std::function<std::vector<IWindowGeometry*>()> windows_;
  std::vector<std::unique_ptr<TIniPropStorage>> storages_;
  TIPSDynArray ips_;
  TIniPropStorage* settingsStorage_ = nullptr;
};

}  // namespace qm
