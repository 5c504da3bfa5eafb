#include "cli/Arguments.h"

#include "common/TextUtil.h"
#include "common/Version.h"

namespace qm {

namespace {
const char* const kWindowOptions[] = {"-dump_default_language", "-profile=", "-delimiters=", "-parameters="};
}  // namespace

bool IsWindowOption(const std::string& argument) {
  const std::string lower = AsciiLower(argument);
  for (const char* option : kWindowOptions)
    if (lower.find(option) != std::string::npos) return true;
  return false;
}

BatchArguments ParseBatchArguments(const std::vector<std::string>& argv) {
  BatchArguments result;
  if (!argv.empty()) result.Options.push_back(argv[0]);
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& argument = argv[i];
    if (IsWindowOption(argument)) {
      result.Options.push_back(argument);
    } else if (argument == "--help" || argument == "-h") {
      result.Help = true;
    } else if (argument == "--version") {
      result.Version = true;
    } else if (!argument.empty() && argument[0] == '-') {
      // The window ignores what it does not know; a batch run must not check a list
      // with other settings than the user typed.
      if (result.Error.empty()) result.Error = "unknown option: " + argument;
    } else if (i + 1 != argv.size()) {
      if (result.Error.empty()) result.Error = "only the last argument may name the list file: " + argument;
    } else if (argument.empty()) {
      if (result.Error.empty()) result.Error = "the list file name is empty";
    } else {
      result.ListFile = argument;
    }
  }
  return result;
}

std::string UsageText(const std::string& defaultProfile) {
  return "Usage: quillmark-check [OPTION]... [LIST_FILE]\n"
         "Checks every URL of a list file as the Quillmark window does on F2, with the\n"
         "settings of the window's profile, and appends each URL to the result file of its\n"
         "outcome beside the list (LIST-200.txt, LIST-404.txt, LIST-error.txt, ...).\n"
         "\n"
         "  LIST_FILE               the list to check; replaces row 2 of the profile\n"
         "  -profile=NAME           use the profile NAME, which must exist: an absolute path or\n"
         "                          ~/NAME as it is, another name where the default profile is\n"
         "                          found (default: " +
         defaultProfile +
         ")\n"
         "  -parameters=ROW=VALUE&ROW=VALUE\n"
         "                          override rows of the profile for this run, e.g.\n"
         "                          -parameters=3=10000&4=50 (quotes protect delimiters)\n"
         "  -delimiters=XY          X instead of & between pairs, Y instead of = inside them\n"
         "  -dump_default_language  write the built-in English texts to CurrentLanguage.lng\n"
         "                          beside the default profile and exit\n"
         "  -h, --help              show this text and exit\n"
         "  --version               show the version and exit\n"
         "\n"
         "The default profile is the window's: quillmark.ini beside the quillmark program\n"
         "when the user may write there, else in $XDG_CONFIG_HOME/quillmark (~/.config/quillmark)\n"
         "when it is there, else beside the program. The profile is only read, never written. The log lines "
         "go to standard output;\n"
         "progress (only on a terminal) and a summary of the outcomes to standard error.\n"
         "Ctrl-C or SIGTERM stops the run like F2 in the window: links in flight are not\n"
         "recorded. A second Ctrl-C ends the program at once.\n"
         "\n"
         "Exit codes:\n"
         "  0    the run ended and no link answered 4xx or 5xx or failed (\"error\")\n"
         "  2    the run ended and some links answered 4xx or 5xx or failed\n"
         "  1    the run failed: a wrong setting, an unreadable list, an unwritable result\n"
         "       file, a worker failure, or a wrong command line\n"
         "  130  the run was stopped by Ctrl-C or SIGTERM\n";
}

std::string VersionText() {
  return std::string("quillmark-check ") + kVersion + "\n";
}

}  // namespace qm
