#pragma once
// The settings the window starts with, read without any window: the command line's
// options, the profile and its language, by the window's own rules, into a Settings value.
#include <string>
#include <vector>

#include "settings/CommandLine.h"
#include "settings/Localizer.h"
#include "settings/MessageTexts.h"
#include "settings/ParameterTable.h"
#include "settings/Profiles.h"
#include "settings/Settings.h"
#include "settings/SettingsHooks.h"

namespace qm {

class StartupSettings {
 public:
  // programPath: the window program's path; its profile and language dump sit beside it.
  explicit StartupSettings(std::string programPath);
  StartupSettings(const StartupSettings&) = delete;
  StartupSettings& operator=(const StartupSettings&) = delete;

  // ProcessCommandLine over argv[0..n] (throws what it throws).
  StartupResult Read(const std::vector<std::string>& options);
  // The values read, with the rows the language in effect shows.
  Settings Current() { return table_.CurrentSettings(); }

  Profiles& Profile() { return profile_; }
  const MessageTexts& Texts() const { return texts_; }
  SettingsHooks Hooks;

 private:
  ParameterTable table_;  // without a grid: the value alone
  MessageTexts texts_;
  Localizer lang_;
  Profiles profile_;
};

}  // namespace qm
