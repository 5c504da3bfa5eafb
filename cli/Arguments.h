#pragma once
// The batch program's command line: GNU-style options (getopt_long), the window's own
// options passed on unchanged, and one argument naming the list file ("-": standard input).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/AcceptedStatuses.h"
#include "cli/RecordFormat.h"
#include "engine/RunScope.h"
#include "settings/CheckingSettings.h"
#include "settings/ParameterRow.h"

namespace qm {

struct BatchArguments {
  bool Help = false;
  bool Version = false;
  // argv[0] and the window's options, in order, for ProcessCommandLine (the window's
  // rules); --config FILE is here as -profile= with FILE's absolute path.
  std::vector<std::string> Options;
  std::optional<std::string> ListFile;  // "-": standard input
  // Row values given by flags, validated; they override the profile's.
  std::map<ParameterRow, std::string> Rows;
  RecordFormat Format = RecordFormat::None;
  std::string Report;  // the records' file; "" for standard output
  RunScope Scope;      // shard, output folder, result name, standard input
  bool Fresh = false;
  // --resume FILE: the records of the rows checked before, which are skipped; the records
  // of this run are appended to it (as JSON lines, FILE is then Report as well).
  std::string Resume;
  bool Quiet = false;
  bool NoProgress = false;
  // Answers that count as fine for the exit code instead of the default rule (--accept).
  std::optional<AcceptedStatuses> Accept;
  // --polite: the checking settings' recommended set over the profile's; each checking
  // flag's value (by key name, as checked) goes over both.
  bool Polite = false;
  std::map<std::string, std::int32_t> Checking;
  std::string Error;  // a usage error; empty when the line is usable
};

// The checking flags over the profile's checking settings.
void ApplyCheckingFlags(const BatchArguments& arguments, CheckingSettings& settings);

// True when the argument counts as one of the window's options (the option text anywhere
// in it, letters compared in lower case).
bool IsWindowOption(const std::string& argument);

BatchArguments ParseBatchArguments(const std::vector<std::string>& argv /* argv[0..n] */);

// --help text; defaultProfile is the profile file used without -profile=.
std::string UsageText(const std::string& defaultProfile);
// --version text.
std::string VersionText();

}  // namespace qm
