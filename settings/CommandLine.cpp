#include "settings/CommandLine.h"

#include "common/Files.h"

namespace qm {

namespace {

constexpr const char* kDumpOption = "-dump_default_language";
constexpr const char* kProfileOption = "-profile=";
constexpr const char* kDelimitersOption = "-delimiters=";
constexpr const char* kParametersOption = "-parameters=";
// Matched whole, as ui/BenchRun matches it.
constexpr const char* kBenchRunOption = "-bench_run";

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

std::optional<std::string> ListArgument(const std::vector<std::string>& arguments) {
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.empty() || argument == kBenchRunOption) continue;
    bool option = false;
    for (const char* text : {kDumpOption, kProfileOption, kDelimitersOption, kParametersOption})
      option = option || HasOption(argument, text);
    if (!option) return argument;
  }
  return std::nullopt;
}

StartupResult ReadCommandLine(const std::vector<std::string>& arguments, Profiles& profiles,
                              Localizer& localizer, MessageTexts& texts, StartupLoad& load) {
  if (HasDumpOption(arguments)) {
    const std::string dump = profiles.Location.Locate(kCurrentLanguageFileName).Write;
    profiles.Location.PrepareWrite(dump);
    localizer.SaveLanguageFile(dump);
    return StartupResult::Exit;
  }

  std::string delimiters;
  std::string& parameters = load.ParametersText;
  bool profileSeen = false, delimitersSeen = false, parametersSeen = false;

  std::string profileName = profiles.DefaultProfileName();
  texts.mCurrentLocalization = DefaultEnglishLocalization();

  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (HasOption(argument, kProfileOption)) {
      profileName = OptionValue(kProfileOption, argument);
      profileSeen = true;
    } else if (HasOption(argument, kDelimitersOption)) {
      delimiters = OptionValue(kDelimitersOption, argument);
      delimitersSeen = true;
    } else if (HasOption(argument, kParametersOption)) {
      parameters = OptionValue(kParametersOption, argument);
      parametersSeen = true;
    } else if (profileSeen && delimitersSeen && parametersSeen) {
      break;
    }
  }

  if (!parameters.empty()) {
    // Counted in characters, so a non-ASCII delimiter is taken whole.
    const std::vector<std::string> chars = Utf8Characters(delimiters);
    if (chars.size() == 2) load.NameValueDelimiter = chars[1];
    if (!chars.empty()) load.PairDelimiter = chars[0];
  }

  // A named file that does not exist gives the defaults, and is written at the end; an
  // empty name or a folder can never be written, so those keep the default profile.
  const SettingsLocation& location = profiles.Location;
  const SettingsFiles files = location.Locate(
      profileName.empty() || location.NamesFolder(profileName) ? profiles.DefaultProfileName() : profileName);
  profiles.ProfileFileName = files.Write;
  profiles.ProfileSourceFileName = files.Read;
  load.FileName = files.Read;
  return StartupResult::Continue;
}

StartupResult ProcessCommandLine(const std::vector<std::string>& arguments, Profiles& profiles,
                                 Localizer& localizer, MessageTexts& texts) {
  StartupLoad load;
  const StartupResult result = ReadCommandLine(arguments, profiles, localizer, texts, load);
  if (result == StartupResult::Continue)
    profiles.LoadProfile(load.FileName, true, load.ParametersText, load.PairDelimiter,
                         load.NameValueDelimiter);
  return result;
}

}  // namespace qm
