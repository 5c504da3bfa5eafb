#pragma once
// Start-up options: "-dump_default_language", "-profile=", "-delimiters=", "-parameters=".
#include <string>
#include <vector>

#include "settings/Localization.h"
#include "settings/MessageTexts.h"
#include "settings/Profiles.h"

namespace qm {

// argument without its first prefix.size() characters (they are not compared).
std::string OptionValue(const std::string& prefix, const std::string& argument);

enum class StartupResult { Continue, Exit };  // Exit: the language was dumped, end with code 0

StartupResult ProcessCommandLine(const std::vector<std::string>& arguments /* argv[0..n] */,
                                 Profiles& profiles, Localizer& localizer, MessageTexts& texts,
                                 const std::string& programPath);

}  // namespace qm
