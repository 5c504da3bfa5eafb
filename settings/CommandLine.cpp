/*
 * Turns the program's arguments into its start-up state. A dump request is looked for first and
 * ends the run before LoadProfile is called. Otherwise the defaults are set, one pass over the
 * arguments replaces them, and LoadProfile comes last because it needs the final parameters and
 * delimiters.
 */
#include "settings/CommandLine.h"

#include <filesystem>

#include "common/Files.h"

namespace qm {

namespace {

constexpr const char* kDumpOption = "-dump_default_language";
constexpr const char* kProfileOption = "-profile=";
constexpr const char* kDelimitersOption = "-delimiters=";
constexpr const char* kParametersOption = "-parameters=";

// Only the argument is lowered, so the option constants must be in lower case themselves.
bool HasOption(const std::string& argument, const char* option) {
  return AsciiLower(argument).find(option) != std::string::npos;
}

}  // namespace

// "-profile=" has 9 characters, so "-profile=my.ini" gives "my.ini"; the size test keeps substr
// from throwing on a shorter argument.
std::string OptionValue(const std::string& prefix, const std::string& argument) {
  return prefix.size() >= argument.size() ? std::string() : argument.substr(prefix.size());
}

bool HasDumpOption(const std::vector<std::string>& arguments) {
  for (size_t i = 1; i < arguments.size(); ++i)
    if (HasOption(arguments[i], kDumpOption)) return true;
  return false;
}

StartupResult ProcessCommandLine(const std::vector<std::string>& arguments, Profiles& profiles,
                                 Localizer& localizer, MessageTexts& texts, const std::string& programPath) {
  if (HasDumpOption(arguments)) {
    localizer.DumpCurrentLanguage(programPath);
    return StartupResult::Exit;
  }

  std::string delimiters;
  std::string parameters;
  std::string pairDelimiter = "&";
  std::string nameValueDelimiter = "=";
  bool profileSeen = false, delimitersSeen = false, parametersSeen = false;

  profiles.ProfileFileName = profiles.DefaultProfileFileName();
  texts.mCurrentLocalization = DefaultEnglishLocalization();

  // Joined as text: an absolute value stays below the program's folder.
  const std::string folder = std::filesystem::path(programPath).parent_path().string();
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (HasOption(argument, kProfileOption)) {
      const std::string candidate = folder + "/" + OptionValue(kProfileOption, argument);
      // A name without a file leaves the profile chosen so far in place.
      if (IsExistingFile(candidate)) profiles.ProfileFileName = candidate;
      profileSeen = true;
    } else if (HasOption(argument, kDelimitersOption)) {
      delimiters = OptionValue(kDelimitersOption, argument);
      delimitersSeen = true;
    } else if (HasOption(argument, kParametersOption)) {
      parameters = OptionValue(kParametersOption, argument);
      parametersSeen = true;
    } else if (profileSeen && delimitersSeen && parametersSeen) {
      // Reached only by an argument that is none of the three, so a repeated option ahead of it
      // still replaces the earlier value.
      break;
    }
  }

  if (!parameters.empty()) {
    // Counted in characters, so a non-ASCII delimiter is taken whole.
    const std::vector<std::string> chars = Utf8Characters(delimiters);
    // ";:" splits pairs at ";" and row from value at ":". One character sets the pair delimiter
    // alone; three or more leave "=" in force.
    if (chars.size() == 2) nameValueDelimiter = chars[1];
    if (!chars.empty()) pairDelimiter = chars[0];
  }

  profiles.LoadProfile("", true, parameters, pairDelimiter, nameValueDelimiter);
  return StartupResult::Continue;
}

}  // namespace qm
