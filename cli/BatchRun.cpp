#include "cli/BatchRun.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>

#include "cli/Arguments.h"
#include "cli/ConsoleRunView.h"
#include "common/ApplicationTitle.h"
#include "common/Files.h"
#include "common/StopSignals.h"
#include "common/TextUtil.h"
#include "engine/OutputFiles.h"
#include "engine/RunController.h"
#include "http/HttpLayer.h"
#include "settings/StartupSettings.h"

namespace qm {

namespace {

constexpr const char* kWindowProgramName = "quillmark";

// The value of the last "-parameters=" option, as the window takes it.
std::string ParametersOption(const std::vector<std::string>& options) {
  std::string value;
  for (size_t i = 1; i < options.size(); ++i) {
    const std::string lower = AsciiLower(options[i]);
    if (lower.find("-profile=") == std::string::npos && lower.find("-delimiters=") == std::string::npos &&
        lower.find("-parameters=") != std::string::npos)
      value = OptionValue("-parameters=", options[i]);
  }
  return value;
}

// The value of the last "-profile=" option, when there is one.
std::optional<std::string> ProfileOption(const std::vector<std::string>& options) {
  std::optional<std::string> value;
  for (size_t i = 1; i < options.size(); ++i)
    if (AsciiLower(options[i]).find("-profile=") != std::string::npos)
      value = OptionValue("-profile=", options[i]);
  return value;
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "quillmark-check: %s\nTry 'quillmark-check --help'.\n", message.c_str());
  return kExitRunFailed;
}

}  // namespace

int ExitCode(const RunEnd& end) {
  switch (end.Kind) {
    case RunEndKind::Completed:
      return end.AnyFailedOutcome() ? kExitFailedLinks : kExitClean;
    case RunEndKind::Stopped:  // only a signal stops a batch run
      return kExitStoppedBySignal;
    case RunEndKind::Refused:
    case RunEndKind::Failed:
      break;
  }
  return kExitRunFailed;
}

std::string WindowProgramPath(const std::string& executablePath) {
  return (std::filesystem::path(executablePath).parent_path() / kWindowProgramName).string();
}

int RunBatch(const std::vector<std::string>& argv, const std::string& executablePath, StopSignals& signals) {
  const BatchArguments arguments = ParseBatchArguments(argv);
  StartupSettings settings(WindowProgramPath(executablePath));
  if (arguments.Help) {
    std::fputs(
        UsageText(settings.Profile().Location.Locate(settings.Profile().DefaultProfileName()).Read).c_str(),
        stdout);
    return kExitClean;
  }
  if (arguments.Version) {
    std::fputs(VersionText().c_str(), stdout);
    return kExitClean;
  }
  if (!arguments.Error.empty()) return UsageError(arguments.Error);

  InitHttpLayer();

  ConsoleRunView view(stdout, stderr, ::isatty(STDERR_FILENO) == 1);
  RunController controller(settings.Texts(), view, kApplicationTitle);
  settings.Hooks.UpdateStartStopCaption = [&] {
    controller.UpdateStartStopCaption(controller.ProcessingActive);
  };

  try {
    if (settings.Read(arguments.Options) == StartupResult::Exit) return kExitClean;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillmark-check: %s\n", e.what());
    return kExitRunFailed;
  }

  // The window starts a named profile that does not exist from the defaults; a batch run
  // must not check a list with other settings than the user named.
  if (const auto name = ProfileOption(arguments.Options)) {
    const SettingsLocation& location = settings.Profile().Location;
    const SettingsFiles files = location.Locate(*name);
    if (name->empty() || !IsExistingFile(files.Read)) {
      // Every place the name was looked for.
      std::string where = "\"" + files.Read + "\"";
      const std::string beside = location.ProgramFolder() + "/" + *name;
      if (files.Read != beside && !name->empty() && name->front() != '/' && name->rfind("~/", 0) != 0)
        where = "\"" + beside + "\" or " + where;
      std::fprintf(stderr, "quillmark-check: profile not found: %s\n", where.c_str());
      return kExitRunFailed;
    }
  }

  // The window's rule: values given on the command line only change a profile that exists.
  if (!ParametersOption(arguments.Options).empty() && !IsExistingFile(settings.Profile().ProfileFileName))
    std::fprintf(stderr,
                 "quillmark-check: no profile %s, so -parameters= is not applied; the defaults are used\n",
                 settings.Profile().ProfileFileName.c_str());

  Settings runSettings = settings.Current();
  if (arguments.ListFile) {
    if (runSettings.ShownRows <= RowNumber(ParameterRow::ListFile))
      return UsageError("the language in effect shows no row 2, so the list file cannot be set");
    runSettings.Set(ParameterRow::ListFile, *arguments.ListFile);
  }

  // A signal is delivered where the window delivers F2: on this thread, between polls.
  int delivered = 0;
  view.OnPump = [&] {
    const int received = StopSignals::Count();
    if (received == delivered || !controller.ProcessingActive) return;
    delivered = received;
    view.Note("Stopping: links in flight are not recorded. Press Ctrl-C again to quit at once.");
    controller.RequestStop();
  };
  signals.SetOnSignal([&view] { view.WakeUp(); });

  view.StartClock();
  const RunEnd end = controller.ProcessLinksList(runSettings);
  signals.SetOnSignal({});
  view.WriteSummary();
  return ExitCode(end);
}

}  // namespace qm
