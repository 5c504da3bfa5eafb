#pragma once
// Start-up options: "-dump_default_language", "-profile=", "-delimiters=", "-parameters=",
// and the list file the window checks in this session.
#include <optional>
#include <string>
#include <vector>

#include "settings/Localizer.h"
#include "settings/MessageTexts.h"
#include "settings/Profiles.h"

namespace qm {

// argument without its first prefix.size() characters (they are not compared).
std::string OptionValue(const std::string& prefix, const std::string& argument);

// Exit: the language was dumped, end with code 0. Failed: start-up cannot go on (the
// language dump could not be written), end with code 1.
enum class StartupResult { Continue, Exit, Failed };

// True when an argument after argv[0] asks for the language dump ("-dump_default_language"
// anywhere in it, in any letter case).
bool HasDumpOption(const std::vector<std::string>& arguments /* argv[0..n] */);

// The first argument after argv[0] that is none of the window's options ("-bench_run"
// among them) and not empty: the list the window checks in this session, as given.
std::optional<std::string> ListArgument(const std::vector<std::string>& arguments /* argv[0..n] */);

// The profile load start-up asks for: the file to read and the command line's values.
struct StartupLoad {
  std::string FileName;
  std::string ParametersText;
  std::string PairDelimiter = "&";
  std::string NameValueDelimiter = "=";
};

// Start-up up to the profile load: the language dump (Exit), or ProfileFileName and
// ProfileSourceFileName set and the load to make. The profile and the language dump are
// found by profiles.Location.
StartupResult ReadCommandLine(const std::vector<std::string>& arguments /* argv[0..n] */, Profiles& profiles,
                              Localizer& localizer, MessageTexts& texts, StartupLoad& load);

// ReadCommandLine, then the load without windows (the window's: ui/SettingsCommands).
StartupResult ProcessCommandLine(const std::vector<std::string>& arguments /* argv[0..n] */,
                                 Profiles& profiles, Localizer& localizer, MessageTexts& texts);

}  // namespace qm
