#include "engine/RunController.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

#include "engine/HostShard.h"
#include "engine/OutputFiles.h"
#include "http/HttpLayer.h"

namespace qm {

namespace {
// Longest wait for the next step when nothing is due; a worker's end ends it at once.
constexpr std::chrono::milliseconds kLongestWait{1000};

constexpr std::size_t kMaxLoops = 4;  // see TransferLoopCount

// A line as written, without the blanks the reader left at its end.
std::string_view TrimmedLine(std::string_view line) {
  while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32) line.remove_suffix(1);
  return line;
}

// Descriptors kept for what a run opens besides its exchanges: the list, a result file,
// three dump files written at once, and whatever the window opens meanwhile.
constexpr std::int64_t kReservedDescriptors = 16;
// A transfer loop's own: its epoll and wake-up descriptors and its multi handle's pair.
constexpr std::int64_t kDescriptorsPerLoop = 4;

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

// The cores this process may run on (taskset, a container's CPU set), not the machine's.
std::size_t UsableCores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    return static_cast<std::size_t>(CPU_COUNT(&allowed));
  return std::max(1u, std::thread::hardware_concurrency());
}
}  // namespace

std::size_t RunController::TransferLoopCount(std::size_t slots) {
  return std::min({UsableCores(), kMaxLoops, std::max<std::size_t>(slots, 1)});
}

RunController::RunController(const MessageTexts& texts, IRunView& view, std::string applicationTitle)
    : texts_(texts), view_(view), applicationTitle_(std::move(applicationTitle)) {}

RunController::~RunController() {
  // Normally no run is left here. If one is, its loops end before the workers go.
  loops_.clear();
  workers_.clear();
}

void RunController::UpdateStartStopCaption(bool active) {
  view_.SetStartStopCaption(
      texts_.MessageText(active ? MessageId::StopProcessingLinks : MessageId::StartProcessingLinks));
}

void RunController::AddLogLine(const std::string& message) {
  view_.AppendLogLine(FormatLogLine(LocalTimeStamp::Now(), message));
}

void RunController::StartWorker(std::size_t slot, std::string url) {
  // Loops are made as the first slots are filled, so a short list starts only what it uses.
  const std::size_t loop = slot % loopCount_;
  // Kept connections stay within the loop's share of the slots, as many descriptors as
  // its exchanges hold.
  const std::size_t kept =
      params_.KeepConnections ? (static_cast<std::size_t>(params_.ThreadsCount) + loopCount_ - 1) / loopCount_
                              : 0;
  if (loop == loops_.size()) loops_.push_back(std::make_unique<TransferLoop>(kept));
  auto worker = std::make_unique<TProcessLinksInThreads>(
      WorkerContext{params_, applicationTitle_, [this](TProcessLinksInThreads& w) { WorkerFinished(w); },
                    [this](TProcessLinksInThreads& w) { WorkerFinished(w, /*waits=*/true); }},
      *loops_[loop], std::move(url), static_cast<std::int32_t>(slot + 1), rowNumber_);
  // The slots grow as they are filled: a thread count far beyond the list costs nothing.
  if (slot == workers_.size()) {
    workers_.push_back(nullptr);
    busy_.push_back(0);
    triedAt_.push_back(0);
  }
  workers_[slot] = std::move(worker);
  busy_[slot] = 1;
  triedAt_[slot] = releases_;
  ++busyWorkers_;
  workers_[slot]->Start();
}

bool RunController::ReadNextUrl(std::string& url) {
  while (listFile_.ReadLine()) {
    ++rowNumber_;
    const bool sharded = Scope.ShardCount > 1;
    const auto rowInShard = [this] { return rowNumber_ % Scope.ShardCount == Scope.ShardIndex - 1; };
    if (sharded && !Scope.ShardByHost && !rowInShard()) continue;
    if (static_cast<std::size_t>(rowNumber_) < Scope.DoneRows.size() && Scope.DoneRows[rowNumber_]) continue;
    url = ReaderLineUrl(listFile_);
    if (url.empty()) continue;
    if (sharded && Scope.ShardByHost) {
      const std::string host = UrlHost(url);
      if (host.empty() ? !rowInShard() : HostShard(host, Scope.ShardCount) != Scope.ShardIndex) continue;
    }
    if (filter_ && !filter_->Keeps(TrimmedLine(listFile_.Line()))) {
      ++end_.LeftOut;
      continue;
    }
    return true;
  }
  return false;
}

void RunController::WorkerFinished(TProcessLinksInThreads& worker, bool waits) {
  bool wake;
  {
    std::lock_guard lock(finishedMutex_);
    wake = finished_.empty();
    finished_.emplace_back(&worker, waits);
  }
  if (wake) view_.WakeUp();
}

void RunController::TakeFinished() {
  std::lock_guard lock(finishedMutex_);
  ended_.insert(ended_.end(), finished_.begin(), finished_.end());
  finished_.clear();
}

void RunController::WorkerTerminated(TProcessLinksInThreads& worker, bool record) {
  // The slots and counts are the controller's thread's alone.
  const auto slot = static_cast<std::size_t>(worker.thread_number - 1);
  busy_[slot] = 0;
  --busyWorkers_;
  ++doneCount_;
  if (worker.Failed()) {
    WorkerFailed(worker);
    return;
  }
  if (record) CollectOutcome(worker);
}

void RunController::WorkerFailed(const TProcessLinksInThreads& worker) {
  // The first failure is the one the program ends with.
  if (end_.Kind == RunEndKind::WorkerFailed) return;
  if (recording_) RecordEndedBeforeFailure();
  end_.Kind = RunEndKind::WorkerFailed;
  end_.Message = worker.exception_message;
  listFile_.Close();
  unrecorded_.clear();
  AbortBusyWorkers();
  phase_ = Phase::Ending;
}

void RunController::RecordEndedBeforeFailure() {
  // Outcomes that ended before the failure was seen are as good as any other; the
  // failure must not lose them. A failed worker's own outcome is not recorded. The ends
  // stay queued: the step handles them as any other, recording nothing more.
  TakeFinished();
  for (const auto& [worker, waits] : ended_) {
    if (waits || worker->Failed()) continue;
    try {
      CollectOutcome(*worker);
    } catch (const std::exception&) {
      // The run ends with the worker's failure all the same.
    }
  }
}

void RunController::RequestStop() {
  if (ProcessingActive) StopRequested = true;
}

void RunController::Start(const Settings& settings) {
  if (ProcessingActive) throw std::logic_error("A run is already active");
  workers_.clear();
  busy_.clear();
  busyWorkers_ = 0;
  ended_.clear();
  unrecorded_.clear();
  idle_.clear();
  waiting_.clear();
  triedAt_.clear();
  releases_ = 0;
  notedLimit_ = 0;
  recording_ = true;
  end_ = RunEnd{};
  tally_ = OutcomeTally{};
  StopRequested = false;
  ProcessingActive = true;
  phase_ = Phase::Filling;
  UpdateStartStopCaption(true);
  AddLogLine(texts_.MessageText(MessageId::StartProcessingLinks));
  startedAt_ = Clock::now();
  view_.RunStarted();

  try {
    view_.SetBusyPosition(0);
    view_.SetBusyRange(0, view_.BusyMaximum());
    view_.SetDoneCount(0);
    shownPosition_ = 0;
    busyMaximum_ = view_.BusyMaximum();
    doneCount_ = shownDone_ = 0;
    lastShown_ = Clock::time_point{};  // the first change is shown at once

    Settings read = settings;
    const ValidationResult validation = ValidateRunParameters(read, params_, Scope.ListFromStandardInput);
    for (std::int32_t row = 0; row < read.ShownRows; ++row) {
      const auto stored = static_cast<ParameterRow>(row);
      if (read.Stored(stored) != settings.Stored(stored)) view_.ValueRepaired(stored, read.Stored(stored));
    }
    if (!validation.Success) {
      RefuseRun(validation.Message);
      return;
    }
    if (Scope.ListFromStandardInput)
      params_.UrlListFileName = Scope.ResultName.empty() ? kStandardInputName : Scope.ResultName;
    if (Scope.TotalLimit) params_.TotalLimit = *Scope.TotalLimit;
    params_.Exchange = Scope.Exchange;
    filter_.reset();
    if (!Scope.Include.empty() || !Scope.Exclude.empty()) {
      try {
        filter_ = std::make_unique<UrlFilter>(Scope.Include, Scope.Exclude);
      } catch (const std::invalid_argument& e) {
        RefuseRun(e.what());
        return;
      }
    }
    resultsPath_ = ResultListPath(params_.UrlListFileName, Scope.ResultFolder, Scope.ResultName);
    params_.DumpFolder = Scope.ResultFolder;
    if (const std::string notice = HiddenDumpSwitchesNotice(read); !notice.empty()) AddLogLine(notice);
    if (params_.Exchange.Insecure) AddLogLine(kNotVerifiedNotice);

    // Every exchange needs descriptors of its own: slots the open-file limit cannot serve
    // stay unused, so no link fails for our own shortage and no run ends half done.
    std::size_t n = static_cast<std::size_t>(params_.ThreadsCount);
    if (const auto [limit, open] = DescriptorUse(); limit >= 0) {
      const std::int64_t reserved =
          kReservedDescriptors + kDescriptorsPerLoop * static_cast<std::int64_t>(TransferLoopCount(n));
      const std::int64_t usable = std::max<std::int64_t>(0, limit - open - reserved);
      const auto allowed = static_cast<std::size_t>(usable / DescriptorsPerExchange());
      const std::string slots = std::to_string(n) + " worker slots";
      if (allowed == 0) {
        RefuseRun("The open-file limit (" + std::to_string(limit) + ") is too low for any of the " + slots);
        return;
      }
      if (allowed < n) {
        AddLogLine("The open-file limit (" + std::to_string(limit) + ") allows " + std::to_string(allowed) +
                   " of the " + slots + "; the others stay unused");
        n = allowed;
      }
    }
    view_.SetBusyRange(0, static_cast<int>(n));
    busyMaximum_ = view_.BusyMaximum();
    loopCount_ = TransferLoopCount(n);
    slotLimit_ = n;
    slotCount_ = n;
    rowNumber_ = 0;
    // Before any link is checked: a result file that is another user's link, or one whose
    // open would wait (a FIFO), ends the run.
    CheckResultFiles(resultsPath_);
    if (Scope.ListFromStandardInput)
      listFile_.OpenStandardInput(params_.UrlListFileName, [this] {
        if (WhileListWaits) WhileListWaits();
        return !StopRequested;
      });
    else
      listFile_.Open(params_.UrlListFileName);
  } catch (const std::exception& e) {
    Fail(e.what());
    return;
  } catch (...) {
    Fail("Unknown failure");
    return;
  }
  ScheduleNextStep();
}

void RunController::Step() {
  if (!ProcessingActive) return;  // a wake-up that outlived its run
  try {
    switch (phase_) {
      case Phase::Filling:
        FillStep();
        break;
      case Phase::Checking:
        CheckStep();
        break;
      case Phase::Ending:
        EndStep();
        break;
      case Phase::Idle:
        break;
    }
  } catch (const std::exception& e) {
    Fail(e.what());
  } catch (...) {
    Fail("Unknown failure");
  }
  if (ProcessingActive) ScheduleNextStep();
}

void RunController::FillStep() {
  // One line a step, so that the window takes its events between the slots' starts.
  std::string url;
  if (!ReadNextUrl(url)) {
    EndRun(/*stopping=*/false);
    return;
  }
  if (StopRequested) {
    EndRun(/*stopping=*/true);
    return;
  }
  StartWorker(workers_.size(), std::move(url));
  ShowGauge(false);
  if (workers_.size() == slotCount_) phase_ = Phase::Checking;
}

void RunController::CheckStep() {
  if (StopRequested) {
    EndRun(/*stopping=*/true);
    return;
  }
  freed_.clear();
  HandleEndedWorkers(&freed_);
  if (phase_ != Phase::Checking) return;  // a worker's failure ends the run
  idle_.insert(idle_.end(), freed_.begin(), freed_.end());
  if (!RefillSlots()) {
    EndRun(/*stopping=*/false);
    return;
  }
  ShowGauge(false);
}

void RunController::EndStep() {
  if (StopRequested && recording_) {
    // A stop that comes while the last workers are awaited: the busy ones are aborted and
    // not recorded, and awaited as after any stop.
    StopBusyWorkers();
    if (busyWorkers_ > 0) return;
  }
  HandleEndedWorkers();
  ShowGauge(false);
  if (busyWorkers_ > 0) return;
  if (end_.Kind == RunEndKind::Completed) {
    RecordOutcomes();
    NoteSlotLimit(/*force=*/true);
    listFile_.Close();
  }
  FinishRun();
}

void RunController::ScheduleNextStep() {
  if (phase_ == Phase::Filling) {
    view_.WakeUp();
    return;
  }
  std::chrono::milliseconds wait = kLongestWait;
  if (BusyPosition() != shownPosition_ || doneCount_ != shownDone_) {
    const auto sinceShown = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastShown_);
    wait = std::clamp(kGaugeInterval - sinceShown, std::chrono::milliseconds(1), wait);
  }
  view_.WakeAfter(wait);
}

void RunController::Fail(const std::string& message) {
  if (end_.Kind != RunEndKind::WorkerFailed) {  // else the program ends with that one
    end_.Kind = RunEndKind::Failed;
    end_.Message = message;
    AddLogLine(message);
  }
  listFile_.Close();
  // The workers still busy are aborted and awaited, not recorded, and outcomes still
  // waiting for a descriptor are dropped.
  unrecorded_.clear();
  AbortBusyWorkers();
  phase_ = Phase::Ending;
  EndStep();
}

bool RunController::RefillSlots() {
  // Links that wait for descriptors go first; a slot the limit leaves idle is kept.
  while (!idle_.empty() && waiting_.empty() && RunningWorkers() < slotLimit_) {
    std::string url;
    if (!ReadNextUrl(url)) return false;
    const std::size_t slot = idle_.front();
    idle_.pop_front();
    StartWorker(slot, std::move(url));
  }
  return true;
}

void RunController::HandleEndedWorkers(std::vector<std::size_t>* freedSlots) {
  TakeFinished();
  bool shortage = false;
  while (!ended_.empty()) {
    const auto [worker, waits] = ended_.front();
    ended_.pop_front();
    const auto slot = static_cast<std::size_t>(worker->thread_number - 1);
    if (waits) {
      // Still busy. After a stop its abort is on the way and ends it.
      if (recording_) waiting_.push_back(slot);
      shortage = shortage || recording_;
      continue;
    }
    if (!worker->GaveUp()) ++releases_;
    if (freedSlots) freedSlots->push_back(slot);
    WorkerTerminated(*worker, recording_);
  }
  if (!recording_) return;
  if (shortage) ShortOfDescriptors();
  ServeWaiting();
  // Outcomes that waited for descriptors: the workers that ended have released theirs.
  // After a stop they are written once every worker has ended (EndRun).
  RecordOutcomes();
  NoteSlotLimit(/*force=*/false);
}

void RunController::ServeWaiting() {
  while (!waiting_.empty()) {
    const std::size_t slot = waiting_.front();
    if (releases_ == triedAt_[slot]) {
      // No worker has released descriptors since this one tried: one still running will.
      // With none running nothing will, and the link ends rather than wait for ever.
      if (RunningWorkers() > 0) return;
      waiting_.pop_front();
      workers_[slot]->GiveUp();
      continue;
    }
    if (RunningWorkers() >= slotLimit_) return;
    waiting_.pop_front();
    triedAt_[slot] = releases_;
    workers_[slot]->Retry();
  }
}

void RunController::StopBusyWorkers() {
  HandleEndedWorkers();
  AbortBusyWorkers();
}

void RunController::AbortBusyWorkers() {
  recording_ = false;
  waiting_.clear();  // aborted with the other busy ones
  for (std::size_t k = 0; k < workers_.size(); ++k)
    if (busy_[k]) workers_[k]->Terminate();
}

void RunController::EndRun(bool stopping) {
  // What the list's rules left unread is told once, as soon as the reading is over.
  for (const std::string& note : UnreadTextNotes(listFile_.Unread())) AddLogLine(note);
  // At the end of the list every worker is awaited and collected. On a stop (also one that
  // comes while the last workers are awaited) exactly the workers that had ended when it
  // was seen are collected; the busy ones are aborted at once (exchange and pause) and not
  // recorded. The window takes its events while they end.
  if (stopping) StopBusyWorkers();
  phase_ = Phase::Ending;
  EndStep();
}

void RunController::CollectOutcome(TProcessLinksInThreads& worker) {
  if (worker.processed) return;
  worker.processed = true;
  LinkRecord& record = unrecorded_.emplace_back();
  record.Url = worker.url;
  record.Row = worker.row_number;
  record.Outcome = std::move(worker.status_code);
  record.Worker = worker.thread_number;
  RecordOutcomes();
}

void RunController::RecordOutcomes() {
  while (!unrecorded_.empty()) {
    const LinkRecord& outcome = unrecorded_.front();
    const std::string resultFile = ResultFileName(resultsPath_, outcome.Outcome.Status());
    try {
      AppendLineToFile(resultFile, outcome.Url);
    } catch (const FileError& e) {
      // Out of descriptors after the start (another program, a leak): a busy worker
      // releases its own when it ends. With none busy, nothing will.
      const bool shortage = e.ErrorNumber() == EMFILE || e.ErrorNumber() == ENFILE;
      if (shortage && busyWorkers_ > 0) {
        ShortOfDescriptors();
        return;
      }
      unrecorded_.pop_front();  // the run ends with this failure
      throw;
    }
    tally_.Add(outcome.Outcome.StatusCode, resultFile);
    view_.OutcomeRecorded(outcome, resultFile);
    unrecorded_.pop_front();
  }
}

void RunController::ShortOfDescriptors() {
  // The workers running now keep their descriptors; the other slots stay unused from here
  // on. Those waiting hold none.
  slotLimit_ = std::min(slotLimit_, std::max<std::size_t>(RunningWorkers(), 1));
  if (notedLimit_ == 0) {
    notedLimit_ = slotLimit_ + 1;  // not said yet: said now
    NoteSlotLimit(/*force=*/true);
  }
}

void RunController::NoteSlotLimit(bool force) {
  // While descriptors go, the limit may fall in many small steps: the log gives it at
  // once, then at most once in a while, and its last value before the run ends.
  if (notedLimit_ == 0 || notedLimit_ == slotLimit_) return;
  const Clock::time_point now = Clock::now();
  if (!force && now - notedAt_ < kShortageNoteInterval) return;
  notedLimit_ = slotLimit_;
  notedAt_ = now;
  AddLogLine("Too few file descriptors are left: the run goes on with " + std::to_string(slotLimit_) +
             " worker slots");
}

void RunController::RefuseRun(const std::string& message) {
  end_.Kind = RunEndKind::Refused;
  end_.Message = message;
  AddLogLine(message);
  FinishRun();
}

void RunController::FinishRun() {
  ShowGauge(true);
  // Every worker has ended: the loops are joined before anything of the run goes.
  loops_.clear();
  workers_.clear();
  busy_.clear();
  // A stop request ends the run whenever it comes, also while the last workers are awaited.
  if (StopRequested && end_.Kind == RunEndKind::Completed) end_.Kind = RunEndKind::Stopped;
  end_.Outcomes = tally_.Counts();
  StopRequested = false;
  ProcessingActive = false;
  phase_ = Phase::Idle;
  UpdateStartStopCaption(false);
  // After a worker's failure the program ends with its message, as it always did, with no
  // stop line.
  if (end_.Kind != RunEndKind::WorkerFailed) AddLogLine(texts_.MessageText(MessageId::StopProcessingLinks));
  end_.EndedAt = Clock::now();
  end_.Elapsed = end_.EndedAt - startedAt_;
  view_.RunEnded(end_);
}

void RunController::ShowGauge(bool force) {
  const Clock::time_point now = Clock::now();
  if (!force && now - lastShown_ < kGaugeInterval) return;
  lastShown_ = now;
  if (BusyPosition() != shownPosition_ || force) {
    shownPosition_ = BusyPosition();
    view_.SetBusyPosition(shownPosition_);
  }
  if (doneCount_ != shownDone_ || force) {
    view_.SetDoneCount(doneCount_);
    shownDone_ = doneCount_;
  }
}

}  // namespace qm
