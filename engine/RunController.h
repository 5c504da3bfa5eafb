#pragma once
// One run over the URL list, on the GUI thread: validates the parameters, keeps up to N
// worker slots busy with one link worker per URL and records every collected outcome.
// Workers run as jobs on a few transfer loops. Start begins a run and returns; the view
// calls Step from its event loop whenever a worker has reported its end (its WakeUp) or
// the gauge is due (WakeAfter), and each step handles every ended worker in one pass.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/LinkWorker.h"
#include "engine/RunEnd.h"
#include "engine/RunParameters.h"
#include "engine/RunScope.h"
#include "engine/RunView.h"
#include "engine/UrlFilter.h"
#include "engine/UrlListReader.h"
#include "http/TransferLoop.h"
#include "http/TransportErrors.h"
#include "settings/MessageTexts.h"
#include "settings/Settings.h"

namespace qm {

class RunController {
 public:
  // Both must outlive the controller; the controller must outlive any run. The
  // application title is argument 0 of the dump names.
  RunController(const MessageTexts& texts, IRunView& view, std::string applicationTitle);
  ~RunController();
  RunController(const RunController&) = delete;
  RunController& operator=(const RunController&) = delete;

  bool ProcessingActive = false;  // read by the language switch to pick the caption
  bool StopRequested = false;
  // Read at the start of each run; the window leaves it as it is.
  RunScope Scope;

  // Called about every 100 ms while a list read from standard input has no data yet, where
  // the batch program delivers its stop signals; then the run is stopped when asked to be.
  std::function<void()> WhileListWaits;

  // Begins a run made from `settings` and returns; a value it had to replace by its
  // default is told to the view. The run goes on in Step, and its end is told through
  // IRunView::RunEnded (before Start returns when the run ends at once: refused, or failed
  // before any link). Not while a run is active (a stop is asked for with RequestStop):
  // that throws std::logic_error.
  void Start(const Settings& settings);
  // The run's next step, on the GUI thread, after the view's WakeUp or the wait of its
  // WakeAfter: starts a worker while the slots are first filled, else handles every
  // worker that has ended, refills their slots and ends the run when it is due. Nothing
  // when no run is active.
  void Step();
  // Asks the active run to stop; nothing when none is active.
  void RequestStop();
  // How the last run ended (during a run: how it is ending so far).
  const RunEnd& LastRunEnd() const { return end_; }
  // "Stop Processing Links" when active, else "Start Processing Links" (in the language in effect).
  void UpdateStartStopCaption(bool active);
  // Time-stamped into the view's log.
  void AddLogLine(const std::string& message);

  // How far the current (or last) run is through its list.
  ListBytes ListRead() const { return listFile_.Bytes(); }

  // The validated values of the current (or last) run.
  const RunParameters& CurrentRunParameters() const { return params_; }

  // Transfer loops of a run with `slots` worker slots: one a core the process may run on,
  // at most four (the window's thread and the server checked on the same machine need
  // cores too). Slot k runs on loop k % count.
  static std::size_t TransferLoopCount(std::size_t slots);

  // Longest time between two updates of the busy gauge and the done count during a run.
  static constexpr std::chrono::milliseconds kGaugeInterval{20};
  // Longest time a lower slot count waits to be told in the log.
  static constexpr std::chrono::seconds kShortageNoteInterval{1};

 private:
  using Clock = std::chrono::steady_clock;

  enum class Phase {
    Idle,
    Filling,   // the slots are first filled, one a step
    Checking,  // every slot holds a worker; ended ones are refilled from the list
    Ending,    // the list has ended or the run stops or failed: the busy workers are awaited
  };
  void FillStep();
  void CheckStep();
  void EndStep();
  // Asks the view for the next step: at once while the slots fill, else when the gauge is
  // due at the latest.
  void ScheduleNextStep();

  void StartWorker(std::size_t slot, std::string url);
  // The next URL of the list, counting rows and skipping blank lines; false at its end.
  bool ReadNextUrl(std::string& url);
  // Any thread: a worker has ended, or (waits) its try had no descriptor and it waits.
  // Wakes the GUI thread when the queue was empty.
  void WorkerFinished(TProcessLinksInThreads& worker, bool waits = false);
  // Moves the ended workers queued by the loops to ended_.
  void TakeFinished();
  // The end of a worker: gauge down, done count up, its failure seen, its outcome recorded.
  void WorkerTerminated(TProcessLinksInThreads& worker, bool record);
  // A worker's failure ends the run: the other workers that have ended are recorded, the
  // busy ones aborted.
  void WorkerFailed(const TProcessLinksInThreads& worker);
  // Before a worker's failure ends the run: records the other workers that have ended.
  void RecordEndedBeforeFailure();
  // Handles every ended worker queued by the loops (recorded while recording_), noting
  // their slots in freedSlots when given.
  void HandleEndedWorkers(std::vector<std::size_t>* freedSlots = nullptr);
  // Workers that ended before the stop was seen are handled; the busy ones are aborted.
  void StopBusyWorkers();
  // Nothing more is recorded; the busy workers are aborted (exchange and pause).
  void AbortBusyWorkers();
  // End of the list (stopping false) or a stop request seen (true): the busy workers are
  // awaited (or aborted), then the run finishes.
  void EndRun(bool stopping);
  // A failure of the run: logged, the list closed, the busy workers aborted and awaited.
  void Fail(const std::string& message);
  void CollectOutcome(TProcessLinksInThreads& worker);
  // Ends a run that recorded nothing and sent nothing, with its reason as the log line.
  void RefuseRun(const std::string& message);
  // Appends the collected outcomes not yet in their result files, oldest first. Without a
  // descriptor to open a file with, the rest wait for a busy worker to release its own.
  void RecordOutcomes();
  // Too few descriptors: no slot is refilled while as many workers as run now are busy.
  void ShortOfDescriptors();
  // Says in the log how many slots run, when that has changed since it last said so
  // (at once: force, else at most once per kShortageNoteInterval).
  void NoteSlotLimit(bool force);
  // Workers that wait for descriptors go on, oldest first, while the limit allows; one
  // that no busy worker can help any more ends as an error.
  void ServeWaiting();
  // Workers that hold or try to have descriptors: busy, and not waiting.
  std::size_t RunningWorkers() const { return busyWorkers_ - waiting_.size(); }
  // Fills idle slots from the list while the limit allows; false at the list's end.
  bool RefillSlots();
  void FinishRun();
  // The gauge's value as the single steps leave it: the busy workers, within its range.
  int BusyPosition() const { return static_cast<int>(std::min<std::size_t>(busyWorkers_, busyMaximum_)); }
  // Shows the gauge and done count when kGaugeInterval has passed (or at once: force).
  void ShowGauge(bool force);

  const MessageTexts& texts_;
  IRunView& view_;
  const std::string applicationTitle_;

  // Per-run state.
  Phase phase_ = Phase::Idle;
  std::size_t slotCount_ = 0;  // slots the first filling fills
  RunParameters params_;       // written before any worker exists, read by them without a lock
  std::vector<std::unique_ptr<TProcessLinksInThreads>> workers_;  // slot k: worker number k + 1
  std::vector<char> busy_;                                        // per slot: started, end not handled
  std::size_t busyWorkers_ = 0;
  bool recording_ = true;  // false once a stop was seen: later ends are not recorded
  std::int32_t rowNumber_ = 0;
  UrlListReader listFile_{kMaxRequestBytes + 1};
  std::unique_ptr<UrlFilter> filter_;  // none: every line is checked
  // A worker's report: it ended, or (true) it waits for descriptors.
  using Report = std::pair<TProcessLinksInThreads*, bool>;
  std::deque<Report> ended_;        // taken from finished_, not handled yet
  std::vector<std::size_t> freed_;  // slots freed in a step
  RunEnd end_;                      // how the run ends, filled as it goes
  OutcomeTally tally_;
  Clock::time_point startedAt_{};
  std::deque<LinkRecord> unrecorded_;  // collected, waiting for a descriptor to be written
  std::string resultsPath_;            // the result files' names are made from it
  std::size_t slotLimit_ = 0;          // slots refilled only while fewer workers run
  std::size_t notedLimit_ = 0;         // the limit the log gave last; 0: no shortage yet
  Clock::time_point notedAt_{};
  std::deque<std::size_t> idle_;     // slots free to refill, in the order they were freed
  std::deque<std::size_t> waiting_;  // slots whose worker waits for descriptors, oldest first
  // Ends of workers that held descriptors; per slot, the count when its try began. A
  // waiting worker may try again once the count has moved on.
  std::uint64_t releases_ = 0;
  std::vector<std::uint64_t> triedAt_;
  // Declared after the workers, so the loops end first.
  std::vector<std::unique_ptr<TransferLoop>> loops_;
  std::size_t loopCount_ = 1;  // slot k runs on loop k % loopCount_

  std::mutex finishedMutex_;
  std::vector<Report> finished_;  // ended on a loop, not yet taken

  // The gauge and done count as the single steps leave them, and what the view shows.
  int busyMaximum_ = 0;
  std::uint64_t doneCount_ = 0;
  int shownPosition_ = 0;
  std::uint64_t shownDone_ = 0;
  Clock::time_point lastShown_{};
};

}  // namespace qm
