#pragma once
// Profiles: the parameter list, the value column's width and the window placements of the
// Settings value in one INI file, read and written without any window. The window's
// commands (ui/SettingsCommands) run the same steps with its position storages.
#include <cstdint>
#include <string>

#include "common/TextUtil.h"
#include "settings/Localizer.h"
#include "settings/ParameterTable.h"
#include "settings/SettingsHooks.h"
#include "settings/SettingsLocation.h"

namespace qm {

// What the first steps of a profile load found.
struct ProfileRead {
  bool Exists = false;  // the file exists: its width is the value column's
  bool Filled = false;  // values went into the table (none: the defaults were reset)
  std::int32_t ColumnWidth = 0;
};

class Profiles {
 public:
  Profiles(ParameterTable& table, Localizer& localizer, SettingsHooks& hooks, std::string programPath);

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
  // fileName, or ProfileFileName when it is empty.
  std::string NameOrProfile(const std::string& fileName) const;

  bool SetCurrentProfile();  // false when row 1 names a language file that is refused
  void ResetSettingsOnly();

  // The whole load, with the placements read into the value.
  void LoadProfile(const std::string& fileName, bool wholeProfile, const std::string& parametersText,
                   const std::string& pairDelimiter, const std::string& nameValueDelimiter);
  // The whole save: the parameter list, the width and the placements the value holds.
  void SaveProfile(const std::string& fileName);

  // A load up to the windows: the staged values, the stored ones and the command line's
  // pairs into the table (or the defaults reset when there are none).
  ProfileRead ReadProfile(const std::string& name, const std::string& parametersText,
                          const std::string& pairDelimiter, const std::string& nameValueDelimiter);
  // The language of row 1 for rows a load has just filled; English when it is refused.
  void ApplyLanguageOfFilledRows();
  // The value column of a profile that does not exist.
  void FitValueColumn();

  // The name a save writes (empty: none), its folder made and, for the profile in use,
  // the file it was read from copied there first.
  std::string PrepareSave(const std::string& fileName);
  // The values to store become mCurrentValues and go into the file's parameter list; the
  // value column's width too when asked.
  void WriteParameterList(const std::string& fileName, bool withColumnWidth = false);
  // The defaults become mCurrentValues and go into the file's parameter list.
  void WriteDefaultParameterList(const std::string& fileName);
  // The default profile file, holding the text of mDefaultIPS alone; its name.
  std::string WriteDefaultProfile();

 private:
  void Notice(const std::string& text);

  ParameterTable& table_;
  Localizer& localizer_;
  SettingsHooks& hooks_;
  std::string programPath_;
};

}  // namespace qm
