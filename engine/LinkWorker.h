#pragma once
// The link worker: checks one URL as a job on a transfer loop and keeps the outcome in its
// public fields for the run controller.
#include <cstdint>
#include <functional>
#include <string>

#include "common/LocalTime.h"
#include "engine/RunParameters.h"
#include "http/HttpClient.h"
#include "http/HttpRequests.h"
#include "http/LinkOutcome.h"
#include "http/TransferLoop.h"

namespace qm {

class TProcessLinksInThreads;

// What every worker of a run shares: the run's values (read only while workers exist) and
// where a worker reports its end (called on its loop's thread, once).
struct WorkerContext {
  const RunParameters& Params;
  const std::string& ApplicationTitle;  // argument 0 of dump names
  std::function<void(TProcessLinksInThreads&)> Finished;
  // Called on the loop instead of Finished when a try could not have a descriptor and
  // sent nothing: the worker waits for Retry or GiveUp. Without it such a try is an error.
  std::function<void(TProcessLinksInThreads&)> ShortOfDescriptors;
};

// The error of a link whose descriptors could not be had while no other link held any.
inline constexpr const char* kNoDescriptorsErrorText = "Too few file descriptors are left for this link";

// One link's check: a job on a transfer loop, no longer a thread of its own.
class TProcessLinksInThreads {
 public:
  // The worker runs on `loop` once started. It must not be destroyed between Start and
  // its report through the context's Finished.
  TProcessLinksInThreads(const WorkerContext& context, TransferLoop& loop, std::string url,
                         std::int32_t threadNumber, std::int32_t rowNumber);
  TProcessLinksInThreads(const TProcessLinksInThreads&) = delete;
  TProcessLinksInThreads& operator=(const TProcessLinksInThreads&) = delete;

  // Outcome record; read by the controller once the worker has reported its end.
  std::string url;
  // The link's outcome as its exchange ended (the name is the design's, from when it held
  // only the decimal status code or "error", now its Status()).
  LinkOutcome status_code;
  bool processed = false;
  std::int32_t thread_number = 0;  // the worker slot, from 1 (the number of its thread once)
  std::string exception_message;
  std::int32_t row_number = 0;

  // Any thread: hands the worker to its loop.
  void Start();
  // Any thread, after Start: the outcome is not wanted any more. Aborts the exchange and
  // ends the pause at once, so the worker reports its end promptly.
  void Terminate();
  // A failure escaped the check (exception_message says which): the program must end.
  bool Failed() const { return failed_; }
  // Any thread, after the worker reported ShortOfDescriptors: the same request again, as
  // a fresh exchange (the request dump is not written again), or its end as an error.
  void Retry();
  void GiveUp();
  // It ended through GiveUp, holding no descriptor.
  bool GaveUp() const { return gaveUp_; }

 private:
  enum class Stage { Queued, Transfer, Waiting, Pause, Done };
  void Begin();
  void StartExchange();
  void RetryOnLoop();
  void Transferred(bool ok);
  void Fail();
  void Finish();
  void TerminateOnLoop();

  WorkerContext context_;
  TransferLoop& loop_;
  Stage stage_ = Stage::Queued;  // these and the rest below: on the loop's thread only
  bool terminateRequested_ = false;
  bool failed_ = false;
  bool gaveUp_ = false;
  TransferLoop::Id transfer_ = 0;
  TransferLoop::Id pause_ = 0;
  SendRequest request_;
  LocalTimeStamp start_;
  HttpClient client_;
};

}  // namespace qm
