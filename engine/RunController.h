#pragma once
// One run over the URL list, on the GUI thread: validates the parameters, keeps up to N
// worker slots busy with one link worker per URL and records every collected outcome.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/GuiQueue.h"
#include "engine/LinkWorker.h"
#include "engine/RunParameters.h"
#include "engine/RunView.h"
#include "engine/UrlListReader.h"
#include "settings/MessageTexts.h"
#include "settings/ParameterTable.h"

namespace qm {

class RunController {
 public:
  // All three must outlive the controller; the controller must outlive any run.
  RunController(ParameterTable& table, const MessageTexts& texts, IRunView& view);
  ~RunController();
  RunController(const RunController&) = delete;
  RunController& operator=(const RunController&) = delete;

  bool ProcessingActive = false;  // read by the language switch to pick the caption
  bool StopRequested = false;

  // Starts a run and returns when it has ended; during a run it only sets StopRequested.
  void ProcessLinksList();
  // MessageText(7) when active, else MessageText(6).
  void UpdateStartStopCaption(bool active);
  // Time-stamped into the view's log.
  void AddLogLine(const std::string& message);
  // Runs the actions workers have queued for the GUI thread. The controller does this
  // itself between polls; a window may also call it from its wake-up handler so that
  // workers progress while a nested event loop (a modal dialog) holds the GUI thread.
  void RunWorkerActions();

  // The validated values of the current (or last) run.
  const RunParameters& CurrentRunParameters() const { return Params; }

 private:
  // End of the list (stopping false) or a stop request seen (true): wait, close, finish.
  void EndRun(bool stopping);
  void WaitForWorkers(bool stopping);
  void CollectOutcome(std::size_t slot);
  void FinishRun();

  // "Process pending GUI events": the view's events, then the workers' queued actions.
  void ProcessPendingEvents(int maxWaitMs = 0);
  // Waits for the worker in `slot` to end and raises a failure that escaped its body.
  void WaitForWorkerEnd(std::size_t slot);
  void StartWorker(std::size_t slot, std::string url);

  ParameterTable& table_;
  const MessageTexts& texts_;
  IRunView& view_;
  GuiQueue Gui;

  // Per-run state.
  RunParameters Params;  // written before any worker exists, read by them without a lock
  std::vector<std::unique_ptr<TProcessLinksInThreads>> Workers;  // grows with SlotsInUse, up to N
  std::size_t SlotsInUse = 0;
  std::int32_t RowNumber = 0;
  UrlListReader ListFile;
  std::uint64_t EndsHandled = 0;  // workers whose end-of-work handler has run
};

}  // namespace qm
