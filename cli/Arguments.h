#pragma once
// The batch program's command line: the window's options, passed on unchanged, plus an
// optional last argument naming the list file, --help and --version.
#include <optional>
#include <string>
#include <vector>

namespace qm {

struct BatchArguments {
  bool Help = false;
  bool Version = false;
  // argv[0] and every option, in order, for ProcessCommandLine (the window's rules).
  std::vector<std::string> Options;
  std::optional<std::string> ListFile;  // the last argument, when it is no option
  std::string Error;                    // a usage error; empty when the line is usable
};

// True when the argument counts as one of the window's options (the option text anywhere
// in it, letters compared in lower case).
bool IsWindowOption(const std::string& argument);

BatchArguments ParseBatchArguments(const std::vector<std::string>& argv /* argv[0..n] */);

// --help text; defaultProfile is the profile file used without -profile=.
std::string UsageText(const std::string& defaultProfile);
// --version text.
std::string VersionText();

}  // namespace qm
