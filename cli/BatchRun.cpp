#include "cli/BatchRun.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <system_error>

#include "cli/Arguments.h"
#include "cli/ConsoleRunView.h"
#include "cli/RecordWriter.h"
#include "cli/ResumePoint.h"
#include "common/ApplicationTitle.h"
#include "common/Files.h"
#include "common/StopSignals.h"
#include "common/TextUtil.h"
#include "engine/OutputFiles.h"
#include "engine/RunController.h"
#include "http/HttpLayer.h"
#include "http/LinkOutcome.h"
#include "settings/ParameterPairs.h"
#include "settings/StartupSettings.h"

namespace qm {

namespace {

// A recorded outcome ("404", "error") as the status it names.
std::optional<std::int32_t> RecordedStatus(const std::string& outcome) {
  if (outcome == kNoAnswerStatusName) return std::nullopt;
  return static_cast<std::int32_t>(std::strtol(outcome.c_str(), nullptr, 10));
}

constexpr const char* kWindowProgramName = "quillmark";

// The value of the last "-parameters=" option, as the window takes it.
std::string ParametersOption(const std::vector<std::string>& options) {
  // Serves the warning in RunBatch; ProcessCommandLine receives the options itself. A later option
  // replaces an earlier one, and an argument that also holds "-profile=" or "-delimiters=" is not
  // counted.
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

// The value of the last "-delimiters=" option.
std::string DelimitersOption(const std::vector<std::string>& options) {
  std::string value;
  for (size_t i = 1; i < options.size(); ++i) {
    const std::string lower = AsciiLower(options[i]);
    if (lower.find("-profile=") == std::string::npos && lower.find("-delimiters=") != std::string::npos)
      value = OptionValue("-delimiters=", options[i]);
  }
  return value;
}

// -parameters= over the defaults, for a run without a profile (the window drops them).
void ApplyParametersToDefaults(const std::vector<std::string>& options, Settings& settings) {
  const std::string parameters = ParametersOption(options);
  const std::vector<std::string> chars = Utf8Characters(DelimitersOption(options));
  const std::string pairDelimiter = chars.empty() ? "&" : chars[0];
  const std::string nameValueDelimiter = chars.size() == 2 ? chars[1] : "=";
  Lines values = DefaultParameterValues();
  ApplyParameterPairs(parameters, pairDelimiter, nameValueDelimiter, values, [](const std::string& text) {
    std::fprintf(stderr, "quillmark-check: %s\n", text.c_str());
  });
  for (std::size_t row = 2; row < values.size(); ++row)
    if (values[row] != DefaultParameterValues()[row])
      settings.Set(static_cast<ParameterRow>(row), values[row]);
}

// Values of flags over the profile's. A row the language in effect does not show would
// read as its default: it is then shown, as a language with more labels would.
void ApplyFlagRows(const std::map<ParameterRow, std::string>& rows, Settings& settings) {
  for (const auto& [row, value] : rows) {
    settings.ShownRows = std::max(settings.ShownRows, RowNumber(row) + 1);
    settings.Set(row, value);
  }
}

// Makes the folder of the result files and dumps when missing, under the result files'
// rule for links: "" when it is there now, else why not.
std::string MakeOutputFolder(const std::string& folder) {
  if (folder.empty()) return {};
  if (IsAnotherUsersLink(folder))
    return "Cannot use the output folder \"" + folder + "\": a symbolic link of another user, not followed";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return "Cannot make the output folder \"" + folder + "\": " + ec.message();
  return {};
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "quillmark-check: %s\nTry 'quillmark-check --help'.\n", message.c_str());
  return kExitRunFailed;
}

}  // namespace

int ExitCode(const RunEnd& end, const AcceptedStatuses* accept) {
  switch (end.Kind) {
    case RunEndKind::Completed:
      if (accept) return accept->NotAccepted(end.Outcomes) > 0 ? kExitFailedLinks : kExitClean;
      return end.AnyFailedOutcome() ? kExitFailedLinks : kExitClean;
    case RunEndKind::Stopped:  // only a signal stops a batch run
      return kExitStoppedBySignal;
    case RunEndKind::Refused:
    case RunEndKind::Failed:
    case RunEndKind::WorkerFailed:
      break;
  }
  return kExitRunFailed;
}

std::string WindowProgramPath(const std::string& executablePath) {
  // /opt/q/quillmark-check becomes /opt/q/quillmark.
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

  // Records on standard output leave it to them: the log lines go to standard error.
  std::FILE* log = arguments.Quiet                                                      ? nullptr
                   : arguments.Format != RecordFormat::None && arguments.Report.empty() ? stderr
                                                                                        : stdout;
  ProgressStyle progress = ProgressStyle::None;
  if (!arguments.NoProgress && ::isatty(STDERR_FILENO) == 1) {
    const char* term = std::getenv("TERM");
    progress = term && std::string(term) == "dumb" ? ProgressStyle::Plain : ProgressStyle::Line;
  }
  ConsoleRunView view(log, stderr, progress, log == stderr ? "standard error" : "standard output");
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

  // The window applies -parameters= only to a profile that exists; a batch run without one
  // applies them to the defaults. The flags go over both.
  Settings runSettings = settings.Current();
  if (!ParametersOption(arguments.Options).empty() &&
      !IsExistingFile(settings.Profile().ProfileSourceFileName))
    ApplyParametersToDefaults(arguments.Options, runSettings);
  ApplyFlagRows(arguments.Rows, runSettings);
  ApplyCheckingFlags(arguments, runSettings.Checking);

  if (arguments.ListFile && !arguments.Scope.ListFromStandardInput) {
    if (runSettings.ShownRows <= RowNumber(ParameterRow::ListFile))
      return UsageError("the language in effect shows no row 2, so the list file cannot be set");
    runSettings.Set(ParameterRow::ListFile, *arguments.ListFile);
  }
  controller.Scope = arguments.Scope;

  // Until the run starts nothing is written that a stop could lose, so a signal ends the
  // program at once, also while it waits to open a FIFO named by --report.
  signals.SetOnSignal([] { ::_exit(kExitStoppedBySignal); });
  if (StopSignals::Count() > 0) return kExitStoppedBySignal;

  // The result files' folder is made when missing; --fresh empties this list's results.
  const RunScope& scope = arguments.Scope;
  if (const std::string error = MakeOutputFolder(scope.ResultFolder); !error.empty()) {
    std::fprintf(stderr, "quillmark-check: %s\n", error.c_str());
    return kExitRunFailed;
  }
  const std::string list = scope.ListFromStandardInput ? std::string(kStandardInputName)
                                                       : runSettings.String(ParameterRow::ListFile);
  bool earlierFailed = false;  // a resumed job's links recorded before
  const std::string resultList = ResultListPath(list, scope.ResultFolder, scope.ResultName);
  try {
    // The records go first: without them a resume refuses the result files left.
    if (arguments.Fresh && !arguments.Resume.empty() && ::unlink(arguments.Resume.c_str()) != 0 &&
        errno != ENOENT)
      throw FileError("remove", arguments.Resume, errno);
    if (arguments.Fresh) RemoveResultFiles(resultList);
    if (!arguments.Resume.empty()) {
      const ResumePoint point = PrepareResume(arguments.Resume, list, resultList);
      for (const std::string& repair : point.Repairs)
        std::fprintf(stderr, "quillmark-check: %s\n", repair.c_str());
      if (point.Recorded > 0)
        std::fprintf(stderr,
                     "quillmark-check: resuming: the %zu links recorded in \"%s\" are not checked again\n",
                     point.Recorded, arguments.Resume.c_str());
      controller.Scope.DoneRows = point.DoneRows;
      for (const auto& [status, count] : point.RecordedOutcomes)
        earlierFailed = earlierFailed ||
                        (count > 0 && (arguments.Accept ? !arguments.Accept->Accepts(RecordedStatus(status))
                                                        : IsFailedStatus(RecordedStatus(status))));
    }
  } catch (const ResumeRefused& e) {
    std::fprintf(stderr, "quillmark-check: cannot resume: %s\n", e.what());
    return kExitRunFailed;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillmark-check: %s\n", e.what());
    return kExitRunFailed;
  }

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> report(nullptr, &std::fclose);
  std::optional<RecordWriter> records;
  if (arguments.Format != RecordFormat::None) {
    if (!arguments.Report.empty()) {
      // A resumed run appends to its records (cut back to whole ones on a failed write).
      report.reset(std::fopen(arguments.Report.c_str(), arguments.Resume.empty() ? "we" : "r+e"));
      if (report && !arguments.Resume.empty() && std::fseek(report.get(), 0, SEEK_END) != 0) report.reset();
      if (!report) {
        std::fprintf(stderr, "quillmark-check: %s\n", FileError("open", arguments.Report, errno).what());
        return kExitRunFailed;
      }
    }
    try {
      records.emplace(arguments.Format, report ? report.get() : stdout);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "quillmark-check: %s\n", e.what());
      return kExitRunFailed;
    }
    view.SetRecordWriter(&*records, report ? "\"" + arguments.Report + "\"" : "standard output");
    // Result lines without records would be lost to a resume: the run ends instead.
    if (!arguments.Resume.empty()) view.RequireRecords();
  }

  // A signal is delivered where the window delivers F2: on this thread, between the run's
  // steps, and while a list on standard input waits for its next line.
  int delivered = 0;
  const auto deliverStop = [&] {
    const int received = StopSignals::Count();
    if (received == delivered || !controller.ProcessingActive) return;
    delivered = received;
    view.Note("Stopping: links in flight are not recorded. Press Ctrl-C again to quit at once.");
    controller.RequestStop();
  };
  controller.WhileListWaits = deliverStop;
  signals.SetOnSignal([&view] { view.WakeUp(); });
  // Records or log lines that wait for a reader who reads no more must not hold a stop up.
  signals.InterruptWaitsAfterStop(::pthread_self());

  view.ListRead = [&controller] { return controller.ListRead(); };
  view.StartClock();
  controller.Start(runSettings);
  while (controller.ProcessingActive) {
    view.WaitForWake();
    deliverStop();
    controller.Step();
  }
  const RunEnd& end = controller.LastRunEnd();
  signals.SetOnSignal({});
  if (!arguments.Scope.Include.empty() || !arguments.Scope.Exclude.empty())
    view.AddSummaryNote("left out: " + std::to_string(end.LeftOut));
  if (arguments.Accept) view.AddSummaryNote(arguments.Accept->Verdict(end.Outcomes));
  // After a worker's failure the summary is followed by its message, as the window ends
  // after its box.
  if (end.Kind == RunEndKind::WorkerFailed)
    view.ReportWorkerFailure(end.Message);
  else
    view.WriteSummary();
  signals.InterruptWaitsAfterStop(std::nullopt);
  // Records asked for and lost: the run could not do all it was asked.
  // A resumed run's code tells the whole job, the links recorded before included.
  int code = ExitCode(end, arguments.Accept ? &*arguments.Accept : nullptr);
  if (code == kExitClean && earlierFailed) code = kExitFailedLinks;
  return view.RecordsLost() && code != kExitStoppedBySignal ? kExitRunFailed : code;
}

}  // namespace qm
