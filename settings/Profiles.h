#pragma once
// Profile files: window placements, the parameter list and the value column width in
// one INI file, and the load, save and reset operations of the settings menus.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/TextUtil.h"
#include "settings/IniFile.h"
#include "settings/Localization.h"
#include "settings/ParameterTable.h"
#include "settings/UiSeams.h"

namespace qm {

enum class TIPSAction { iaSetFile, iaRestore, iaSave };

// Position storage of one window: its placement under section "TApplication." + name,
// keys name + "_Height", "_Left", "_Top", "_Width", "_Visible".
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

inline constexpr const char* kSettingsSection = "TApplication.FormSettings";
inline constexpr const char* kNotStoredValue = "*****";

class Profiles {
 public:
  // windows(): geometry of every application window in the application's window order.
  Profiles(ParameterTable& table, Localizer& localizer, SettingsHooks& hooks, IFileDialogs& dialogs,
           std::string programPath, std::function<std::vector<IWindowGeometry*>()> windows);
  ~Profiles();

  std::string ProfileFileName;                 // set once by ProcessCommandLine
  Lines mDefaultIPS;                           // the 14 default lines
  std::string DefaultProfileFileName() const;  // program path with ".ini"

  TIPSDynArray GetIPSArray();
  void ApplyIPS(const std::string& fileName, TIPSAction action, const TIPSDynArray& storages);

  void SetCurrentProfile();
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
  // Points every storage at a file for the length of a scope, and back at another name
  // when the scope ends, whichever way it is left.
  class StoragesPointedAt;

  void WriteParameters(TIniPropStorage& storage, const Lines& values, bool withColumnWidth);
  void Notice(const std::string& text);
  IWindowGeometry* SettingsWindow();

  ParameterTable& table_;
  Localizer& localizer_;
  SettingsHooks& hooks_;
  IFileDialogs& dialogs_;
  std::string programPath_;
  std::function<std::vector<IWindowGeometry*>()> windows_;
  std::vector<std::unique_ptr<TIniPropStorage>> storages_;
  TIPSDynArray ips_;
  TIniPropStorage* settingsStorage_ = nullptr;
};

// Splits text at the separator character and at CR and LF, outside quoted stretches
// (" or '; a doubled quote inside a stretch is text); empty pieces are dropped.
Lines SplitQuoted(const std::string& text, char separator);
// The same with a separator of several bytes (one UTF-8 character).
Lines SplitQuoted(const std::string& text, std::string_view separator);

}  // namespace qm
