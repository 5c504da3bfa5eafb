#include "cli/BatchRun.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>

#include "cli/Arguments.h"
#include "cli/ConsoleRunView.h"
#include "common/StopSignals.h"
#include "cli/WindowlessSettings.h"
#include "common/ApplicationTitle.h"
#include "common/Files.h"
#include "common/TextUtil.h"
#include "engine/OutputFiles.h"
#include "engine/RunController.h"
#include "http/HttpLayer.h"
#include "settings/CommandLine.h"

namespace qm {

namespace {

constexpr const char* kWindowProgramName = "quillmark";
constexpr int kListFileRow = 2;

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
  WindowlessSettings settings(WindowProgramPath(executablePath));
  if (arguments.Help) {
    std::fputs(UsageText(settings.Profile.DefaultProfileFileName()).c_str(), stdout);
    return kExitClean;
  }
  if (!arguments.Error.empty()) return UsageError(arguments.Error);

  InitHttpLayer();

  ConsoleRunView view(stdout, stderr, ::isatty(STDERR_FILENO) == 1);
  RunController controller(settings.Table, settings.Texts, view, kApplicationTitle);
  settings.Hooks.UpdateStartStopCaption = [&] {
    controller.UpdateStartStopCaption(controller.ProcessingActive);
  };

  try {
    if (ProcessCommandLine(arguments.Options, settings.Profile, settings.Lang, settings.Texts,
                           settings.ProgramPath) == StartupResult::Exit)
      return kExitClean;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillmark-check: %s\n", e.what());
    return kExitRunFailed;
  }

  // The window's rule: values given on the command line only change a profile that exists.
  if (!ParametersOption(arguments.Options).empty() && !IsExistingFile(settings.Profile.ProfileFileName))
    std::fprintf(stderr,
                 "quillmark-check: no profile %s, so -parameters= is not applied; the defaults are used\n",
                 settings.Profile.ProfileFileName.c_str());

  if (arguments.ListFile) {
    if (settings.Grid.RowCount() <= kListFileRow)
      return UsageError("the language in effect shows no row 2, so the list file cannot be set");
    settings.Table.SetParamValue(kListFileRow, *arguments.ListFile);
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
  const RunEnd end = controller.ProcessLinksList();
  signals.SetOnSignal({});
  view.WriteSummary();
  return ExitCode(end);
}

}  // namespace qm
