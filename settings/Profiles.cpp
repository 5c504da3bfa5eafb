/*
 * Moves settings between the parameter table and an INI file. A load goes through ReadProfile,
 * which stages the previous values in mTemporaryMemo, merges the stored ones and the command
 * line's pairs into mCurrentValues and fills the rows; LoadProfile then adds placements, language
 * and column widths. A save goes the other way: PrepareSave readies the folder and file, then the
 * list and each placement are written in turn. Both table lists are changed along the way, so a
 * write also redefines the current values.
 */
#include "settings/Profiles.h"

#include <filesystem>
#include <iostream>
#include <optional>

#include "common/Files.h"
#include "settings/IniFile.h"
#include "settings/ParameterPairs.h"
#include "settings/ProfileLayout.h"
#include "settings/ProfileReader.h"
#include "settings/ProfileWriter.h"

namespace qm {

// Location copies programPath and programPath_ moves it away. Members are initialised in the order
// the class declares them, so Location has to stay declared before programPath_.
Profiles::Profiles(ParameterTable& table, Localizer& localizer, SettingsHooks& hooks, std::string programPath)
    : mDefaultIPS(DefaultProfileText()),
      Location(programPath, SettingsEnvironment::OfProcess()),
      table_(table),
      localizer_(localizer),
      hooks_(hooks),
      programPath_(std::move(programPath)) {}

std::string Profiles::DefaultProfileName() const {
  std::filesystem::path p = std::filesystem::path(programPath_).filename();
  if (p.empty()) return ".ini";
  // Only the last extension is replaced: "/opt/x/tool.bin" gives "tool.ini", and "tool" without
  // one gives "tool.ini" too.
  p.replace_extension(".ini");
  return p.string();
}

std::string Profiles::DefaultProfileFileName() const {
  return Location.Locate(DefaultProfileName()).Write;
}

std::string Profiles::NameOrProfile(const std::string& fileName) const {
  return fileName.empty() ? ProfileFileName : fileName;
}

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
  table_.Checking() = {};
  // The default labels go in before the language, which may replace them; the label column is
  // fitted last, when the labels are final.
  table_.ShowLabels(table_.mDefaultLabels);
  ApplyLanguageOfFilledRows();
  table_.FitLabelColumn();
}

void Profiles::FitValueColumn() {
  table_.SetValueColumnWidth(150);
}

ProfileRead Profiles::ReadProfile(const std::string& name, const std::string& parametersText,
                                  const std::string& pairDelimiter, const std::string& nameValueDelimiter) {
  // The values in effect before the load are kept here, as the fallback for items the file marks
  // as not stored.
  table_.mTemporaryMemo = table_.mCurrentValues;
  if (table_.mTemporaryMemo.empty()) table_.mTemporaryMemo = table_.mDefaultValues;

  ProfileRead read;
  read.Exists = IsExistingFile(name);
  // The width the user gave the value column is the default of the stored one.
  table_.CopyOut();
  read.ColumnWidth = table_.ValueColumnWidth();
  std::optional<CheckingSettings> checking;
  if (read.Exists) {
    IniFile ini(name);
    read.ColumnWidth = ReadValueColumnWidth(ini, read.ColumnWidth);
    checking = ReadCheckingSettings(ini);
    std::optional<Lines> values = ReadParameterList(ini);
    // A file without a count brings the defaults, while a count of 0 brings an empty list and so
    // the reset further down.
    table_.mCurrentValues = values ? std::move(*values) : table_.mDefaultValues;
    Lines& current = table_.mCurrentValues;
    // An item holding the mark keeps the earlier value of the same row: if ParameterItem3 holds
    // it, current[2] takes mTemporaryMemo[2]. Past the end of the staged list there is nothing to
    // take and the text stays.
    for (size_t i = 0; i < current.size(); ++i)
      if (TrimBlanks(current[i]) == kNotStoredValue && i < table_.mTemporaryMemo.size())
        current[i] = table_.mTemporaryMemo[i];
  }

  // Also reached when the file does not exist and no values were current. Filled stays false and
  // the command line's pairs are not applied.
  if (table_.mCurrentValues.empty()) {
    ResetSettingsOnly();
    // The reset has just put the checking settings back to their defaults, so the stored ones must
    // follow it.
    if (checking) table_.Checking() = *checking;
    return read;
  }
  if (checking) table_.Checking() = *checking;
  // The pairs come after the stored values, so they win over them, and before the rows are filled,
  // so the table shows them.
  ApplyParameterPairs(parametersText, pairDelimiter, nameValueDelimiter, table_.mCurrentValues,
                      [this](const std::string& text) { Notice(text); });
  table_.mTemporaryMemo = table_.mCurrentValues;
  table_.FillParameterRows(table_.mTemporaryMemo);
  read.Filled = true;
  return read;
}

// The steps of SettingsCommands::LoadProfile, where the value's placements stand in for
// the windows.
void Profiles::LoadProfile(const std::string& fileName, bool wholeProfile, const std::string& parametersText,
                           const std::string& pairDelimiter, const std::string& nameValueDelimiter) {
  const std::string name = NameOrProfile(fileName);
  const ProfileRead read = ReadProfile(name, parametersText, pairDelimiter, nameValueDelimiter);
  // After a reset there is nothing to do here: ResetSettingsOnly has applied the language and
  // fitted the label column itself, and the placements are left as they were.
  if (read.Filled) {
    if (wholeProfile) {
      // Without a name the storages read the default profile.
      const IniFile ini(name.empty() ? DefaultProfileFileName() : name);
      for (const char* window : kPlacedWindows) ReadPlacement(ini, window, table_.Placement(window));
      ApplyLanguageOfFilledRows();
    }
    table_.FitLabelColumn();
  }
  // An existing file without a stored width gives back the width the table had before the load.
  if (read.Exists)
    table_.SetValueColumnWidth(read.ColumnWidth);
  else
    FitValueColumn();
}

std::string Profiles::PrepareSave(const std::string& fileName) {
  const std::string name = NameOrProfile(fileName);
  if (name.empty()) return name;
  Location.PrepareWrite(name);
  // The copy is made only while name does not exist, so a second save keeps what the first one
  // wrote. PrepareWrite comes before it because the copy needs the folder.
  if (name == ProfileFileName && !ProfileSourceFileName.empty() && ProfileSourceFileName != name &&
      !IsExistingFile(name) && IsExistingFile(ProfileSourceFileName))
    WriteFileAtomically(name, ReadWholeFile(ProfileSourceFileName));
  return name;
}

// In the order the window's storages save: each window's section, the settings window's
// parameter list and width before its placement.
void Profiles::SaveProfile(const std::string& fileName) {
  const std::string name = PrepareSave(fileName);
  if (name.empty()) return;
  for (const char* window : kPlacedWindows) {
    if (std::string_view(window) == kSettingsWindow) WriteParameterList(name, true);
    const WindowPlacement& placement = table_.Placement(window);
    if (placement.Empty()) continue;
    // Opened for each window, after WriteParameterList has saved through an IniFile of its own, so
    // the placement joins the list just written instead of overwriting it with an earlier state.
    IniFile ini(name);
    WritePlacement(ini, window, placement);
    ini.Save();
  }
}

void Profiles::WriteParameterList(const std::string& fileName, bool withColumnWidth) {
  table_.mTemporaryMemo = table_.ValuesToStore();
  table_.mCurrentValues = table_.mTemporaryMemo;
  IniFile ini(fileName);
  // The qualification is needed: inside the class the plain name finds the member function, which
  // takes a file name.
  qm::WriteParameterList(ini, table_.mCurrentValues);
  WriteCheckingSettings(ini, table_.Checking());
  if (withColumnWidth) WriteValueColumnWidth(ini, table_.ValueColumnWidth());
  ini.Save();
}

void Profiles::WriteDefaultParameterList(const std::string& fileName) {
  table_.mTemporaryMemo = table_.mDefaultValues;
  table_.mCurrentValues = table_.mTemporaryMemo;
  // Reset before the write, so WriteCheckingSettings touches only keys the file already holds and
  // sets them to their defaults. The column width is not written here.
  table_.Checking() = {};
  IniFile ini(fileName);
  qm::WriteParameterList(ini, table_.mCurrentValues);
  WriteCheckingSettings(ini, table_.Checking());
  ini.Save();
}

std::string Profiles::WriteDefaultProfile() {
  const std::string file = DefaultProfileFileName();
  Location.PrepareWrite(file);
  WriteTextFile(file, mDefaultIPS);
  return file;
}

}  // namespace qm
