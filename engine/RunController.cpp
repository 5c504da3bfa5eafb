#include "engine/RunController.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "engine/OutputFiles.h"
#include "http/HttpLayer.h"

namespace qm {

namespace {
// Longest sleep between polls when nothing happened; a worker's start or end, or any
// window event, ends it at once.
constexpr int kIdleWaitMs = 50;

// Descriptors kept for what a run opens besides its exchanges: the list, a result file,
// three dump files written at once, and whatever the window opens meanwhile.
constexpr std::int64_t kReservedDescriptors = 16;

// The open-file limit (-1: none) and the number of descriptors open now.
std::pair<std::int64_t, std::int64_t> DescriptorUse() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return {-1, 0};
  const auto limit = static_cast<std::int64_t>(lim.rlim_cur);
  std::int64_t open = 0;
  if (DIR* fds = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(fds))
      if (entry->d_name[0] != '.') ++open;
    ::closedir(fds);
    return {limit, open - 1};  // the listing's own descriptor
  }
  for (int fd = 0; fd < limit; ++fd)
    if (::fcntl(fd, F_GETFD) != -1) ++open;
  return {limit, open};
}
}  // namespace

RunController::RunController(ParameterTable& table, const MessageTexts& texts, IRunView& view)
    : table_(table), texts_(texts), view_(view), Gui([&view] { view.WakeUp(); }) {}

RunController::~RunController() {
  // Normally no worker is left here. If one is, release it without running anything on
  // a window that may already be gone.
  Gui.Close();
  Workers.clear();
}

void RunController::UpdateStartStopCaption(bool active) {
  view_.SetStartStopCaption(texts_.MessageText(active ? 7 : 6));
}

void RunController::AddLogLine(const std::string& message) {
  view_.AppendLogLine(FormatLogLine(LocalTimeStamp::Now(), message));
}

void RunController::RunWorkerActions() {
  Gui.Drain();
}

void RunController::ProcessPendingEvents(int maxWaitMs) {
  view_.ProcessPendingEvents(maxWaitMs);
  Gui.Drain();
}

void RunController::StartWorker(std::size_t slot, std::string url) {
  auto worker =
      std::make_unique<TProcessLinksInThreads>(WorkerContext{Params, view_, Gui, EndsHandled}, std::move(url),
                                               static_cast<std::int32_t>(slot + 1), RowNumber);
  // The slots grow as they are filled: a thread count far beyond the list costs nothing.
  if (slot == Workers.size())
    Workers.push_back(std::move(worker));
  else
    Workers[slot] = std::move(worker);
}

void RunController::WaitForWorkerEnd(std::size_t slot) {
  TProcessLinksInThreads& worker = *Workers[slot];
  worker.WaitFor();
  if (worker.FatalException()) std::rethrow_exception(worker.FatalException());
}

void RunController::ProcessLinksList() {
  if (ProcessingActive) {
    StopRequested = true;
    return;
  }
  SlotsInUse = 0;
  Workers.clear();
  StopRequested = false;
  ProcessingActive = true;
  Gui.Reopen();
  UpdateStartStopCaption(true);
  AddLogLine(texts_.MessageText(6));

  try {
    view_.SetBusyPosition(0);
    view_.SetBusyRange(0, view_.BusyMaximum());
    view_.SetDoneCountText("0");

    const ValidationResult validation = ValidateRunParameters(table_, Params);
    if (!validation.Success) {
      AddLogLine(validation.Message);
      FinishRun();
      return;
    }

    // Every exchange needs descriptors of its own: slots the open-file limit cannot serve
    // stay unused, so no link fails for our own shortage and no run ends half done.
    std::size_t n = static_cast<std::size_t>(Params.ThreadsCount);
    if (const auto [limit, open] = DescriptorUse(); limit >= 0) {
      const std::int64_t usable = std::max<std::int64_t>(0, limit - open - kReservedDescriptors);
      const auto allowed = static_cast<std::size_t>(usable / DescriptorsPerExchange());
      const std::string slots = std::to_string(n) + " worker slots";
      if (allowed == 0) {
        AddLogLine("The open-file limit (" + std::to_string(limit) + ") is too low for any of the " + slots);
        FinishRun();
        return;
      }
      if (allowed < n) {
        AddLogLine("The open-file limit (" + std::to_string(limit) + ") allows " + std::to_string(allowed) +
                   " of the " + slots + "; the others stay unused");
        n = allowed;
      }
    }
    view_.SetBusyRange(0, static_cast<int>(n));
    RowNumber = 0;
    ListFile.Open(Params.UrlListFileName);

    // First filling: read on past blank lines until every slot holds a worker.
    while (SlotsInUse < n) {
      ProcessPendingEvents();
      if (ListFile.AtEnd()) {
        EndRun(/*stopping=*/false);
        return;
      }
      std::string line = NormalizeUrlLine(ListFile.ReadLine());
      ++RowNumber;
      if (line.empty()) continue;
      if (StopRequested) {
        EndRun(/*stopping=*/true);
        return;
      }
      StartWorker(SlotsInUse, std::move(line));
      ++SlotsInUse;
    }

    // Polling. A pass that found no finished worker is followed by a short sleep that
    // any worker start or end (or window event) interrupts, so waiting costs no CPU.
    bool lastPassIdle = false;
    for (;;) {
      ProcessPendingEvents(lastPassIdle ? kIdleWaitMs : 0);
      const std::uint64_t endsBefore = EndsHandled;
      if (StopRequested) {
        EndRun(/*stopping=*/true);
        return;
      }
      bool sawFinished = false;
      for (std::size_t k = 0; k < SlotsInUse; ++k) {
        ProcessPendingEvents();
        if (!Workers[k]->Finished()) continue;
        sawFinished = true;
        WaitForWorkerEnd(k);
        CollectOutcome(k);
        if (ListFile.AtEnd()) {
          EndRun(/*stopping=*/false);
          return;
        }
        std::string line = NormalizeUrlLine(ListFile.ReadLine());
        ++RowNumber;
        if (line.empty()) continue;  // the finished worker stays; its slot is refilled next pass
        Workers[k].reset();
        StartWorker(k, std::move(line));
      }
      // A worker that finished behind the pass has its end handler still queued (its
      // push wakes the sleep at once) or already run during the pass (counted here).
      lastPassIdle = !sawFinished && EndsHandled == endsBefore;
    }
  } catch (const std::exception& e) {
    ListFile.Close();
    AddLogLine(e.what());
    FinishRun();
  } catch (...) {
    ListFile.Close();
    AddLogLine("Unknown failure");
    FinishRun();
  }
}

void RunController::EndRun(bool stopping) {
  WaitForWorkers(stopping);
  ListFile.Close();
  FinishRun();
}

void RunController::WaitForWorkers(bool stopping) {
  // At the end of the list every worker is awaited and collected. On a stop exactly the
  // workers that had finished when it was seen are collected; the busy ones are aborted at
  // once (exchange and pause) and not recorded, even if they end before their slot is
  // visited. The window keeps processing its events while they end.
  std::vector<char> record(SlotsInUse, 1);
  if (stopping) {
    for (std::size_t k = 0; k < SlotsInUse; ++k) {
      if (Workers[k]->Finished()) continue;
      record[k] = 0;
      Workers[k]->Terminate();
    }
  }
  std::vector<char> ended(SlotsInUse, 0);
  bool lastPassIdle = false;
  for (;;) {
    ProcessPendingEvents(lastPassIdle ? kIdleWaitMs : 0);
    const std::uint64_t endsBefore = EndsHandled;
    bool allDone = true;
    bool progressed = false;
    for (std::size_t k = 0; k < SlotsInUse; ++k) {
      if (ended[k]) continue;
      ProcessPendingEvents();
      if (!Workers[k]->Finished()) {
        allDone = false;
        if (stopping) continue;
        break;  // the next pass starts again at slot 0
      }
      WaitForWorkerEnd(k);
      if (record[k]) CollectOutcome(k);
      ended[k] = 1;
      progressed = true;
    }
    if (allDone) return;
    lastPassIdle = !progressed && EndsHandled == endsBefore;
  }
}

void RunController::CollectOutcome(std::size_t slot) {
  TProcessLinksInThreads& worker = *Workers[slot];
  if (worker.processed) return;
  worker.processed = true;
  const std::string resultFile = ResultFileName(Params.UrlListFileName, worker.status_code);
  AppendLineToFile(resultFile, worker.url);
  view_.OutcomeRecorded(worker.status_code, resultFile);
}

void RunController::FinishRun() {
  for (std::size_t k = 0; k < SlotsInUse; ++k) {
    ProcessPendingEvents();
    Workers[k].reset();
  }
  SlotsInUse = 0;
  Workers.clear();
  StopRequested = false;
  ProcessingActive = false;
  UpdateStartStopCaption(false);
  AddLogLine(texts_.MessageText(7));
}

}  // namespace qm
