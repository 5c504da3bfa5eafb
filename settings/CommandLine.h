#pragma once
// Start-up options: "-dump_default_language", "-profile=", "-delimiters=", "-parameters=".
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

// The profile and the language dump are found by profiles.Location.
StartupResult ProcessCommandLine(const std::vector<std::string>& arguments /* argv[0..n] */,
                                 Profiles& profiles, Localizer& localizer, MessageTexts& texts);

}  // namespace qm
