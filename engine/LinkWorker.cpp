#include "engine/LinkWorker.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>
#include <utility>

#include "common/Files.h"
#include "engine/OutputFiles.h"

namespace qm {

namespace {

const std::string kHttpVersion = "1.1";

// Demangled class name without its namespaces ("FormatError", "runtime_error").
std::string ClassName(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled) ? demangled : type.name();
  // The demangled name is a malloc buffer owned by the caller; free also accepts the null of a
  // failed call.
  std::free(demangled);
  // Template names stay whole, since the last "::" may lie inside the arguments: "a::Box<b::Item>"
  // would be cut to "Item>".
  if (name.find('<') == std::string::npos) {
    auto colon = name.rfind("::");
    if (colon != std::string::npos) name.erase(0, colon + 2);
  }
  return name;
}

// "<class name> with message <message>" for the failure being handled.
std::string DescribeFailure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    // typeid on the reference gives the thrown class, not the base: std::runtime_error("x") reads
    // "runtime_error with message x".
    return ClassName(typeid(e)) + " with message " + e.what();
  } catch (...) {
    return "unknown failure with message ";
  }
}

}  // namespace

TProcessLinksInThreads::TProcessLinksInThreads(const WorkerContext& context, TransferLoop& loop,
                                               std::string url, std::int32_t threadNumber,
                                               std::int32_t rowNumber)
    : url(std::move(url)),
      thread_number(threadNumber),
      row_number(rowNumber),
      context_(context),
      loop_(loop) {}

void TProcessLinksInThreads::Start() {
  loop_.Post([this] { Begin(); });
}

void TProcessLinksInThreads::Terminate() {
  // Posted after Begin, so an abort before the exchange has begun is not lost.
  loop_.Post([this] { TerminateOnLoop(); });
}

void TProcessLinksInThreads::TerminateOnLoop() {
  terminateRequested_ = true;
  if (stage_ == Stage::Transfer) {
    loop_.AbortTransfer(transfer_, {OutcomeKind::Aborted, "Operation aborted"});
  } else if (stage_ == Stage::Pause) {
    loop_.CancelTimer(pause_);
    Finish();
  } else if (stage_ == Stage::Waiting) {
    Finish();
  }
}

void TProcessLinksInThreads::Retry() {
  loop_.Post([this] { RetryOnLoop(); });
}

void TProcessLinksInThreads::GiveUp() {
  loop_.Post([this] {
    if (stage_ != Stage::Waiting) return;  // ended by a terminate meanwhile
    gaveUp_ = true;
    client_.FailTransfer({OutcomeKind::LocalShortage, kNoDescriptorsErrorText});
    Transferred(false);
  });
}

void TProcessLinksInThreads::RetryOnLoop() {
  if (stage_ != Stage::Waiting) return;
  try {
    // The client's settings went with the try that failed; its request dump stays the
    // first try's, and so do the start time and the dump names of the answer.
    SendRequest again = request_;
    again.RequestDumpPath.clear();
    BeginSend(again, client_);
    StartExchange();
  } catch (...) {
    exception_message = DescribeFailure(std::current_exception());
    Fail();
  }
}

void TProcessLinksInThreads::StartExchange() {
  stage_ = Stage::Transfer;
  if (!client_.Begin(SendMethodName(request_.Method), url)) {
    Transferred(false);
    return;
  }
  transfer_ = loop_.StartTransfer(client_, [this](bool ok) { Transferred(ok); });
}

void TProcessLinksInThreads::Begin() {
  const RunParameters& params = context_.Params;
  try {
    // A bad template fails every worker alike, whether or not a dump is saved.
    CheckDumpNameTemplate(params.DumpNameTemplate);
    if (params.SaveRequestDump || params.SaveHeadDump || params.SaveBodyDump) {
      // The time and the names are the worker's own, and the clock is safe on any thread:
      // no lock orders the workers' start blocks.
      const LocalTimeStamp t = LocalTimeStamp::Now();
      auto dumpName = [&](const char* kind, bool save) {
        if (!save) return std::string();
        const std::string name = FormatDumpName(params.DumpNameTemplate, context_.ApplicationTitle, kind, t,
                                                row_number, thread_number, params.UrlListFileName);
        return name.empty() ? name : PathInFolder(params.DumpFolder, name);
      };
      request_.RequestDumpPath = dumpName("request", params.SaveRequestDump);
      request_.HeaderDumpPath = dumpName("head", params.SaveHeadDump);
      request_.BodyDumpPath = dumpName("body", params.SaveBodyDump);
    }
    request_.DumpFolder = params.DumpFolder;
    request_.Url = url;
    request_.HttpVersion = kHttpVersion;
    request_.Timeout = params.Timeout;
    request_.TotalLimit = params.TotalLimit;
    request_.DownloadCap = params.MaxDownloadSize;
    request_.KeepConnection = params.KeepConnections;
    request_.WorkerNumber = thread_number;
    request_.Method = params.RequestMethod;
    request_.Options = params.Exchange;
    const std::optional<std::string>& agent = params.Exchange.UserAgent;
    if (request_.Method == SendMethod::Post)
      AddPostRequestHeaders(url, request_.RequestHeaders, request_.Body, agent);  // the worker's is empty
    else
      AddGetRequestHeaders(url, request_.RequestHeaders, agent);  // HEAD's too
    start_ = BeginSend(request_, client_);
    StartExchange();
  } catch (...) {
    exception_message = DescribeFailure(std::current_exception());
    Fail();
  }
}

void TProcessLinksInThreads::Transferred(bool ok) {
  const RunParameters& params = context_.Params;
  if (!ok && client_.ShortOfDescriptors() && context_.ShortOfDescriptors && !terminateRequested_) {
    // Nothing was sent and nothing is recorded or dumped: the controller lets the link
    // try again once a busy one has released descriptors.
    client_.Release();
    stage_ = Stage::Waiting;
    context_.ShortOfDescriptors(*this);
    return;
  }
  try {
    SendResult result = EndSend(request_, client_, ok, start_);
    // The exchange's handles and descriptors go now, not when the controller collects.
    client_.Release();
    // The controller reads the outcome only after the report of the worker's end.
    status_code = std::move(result.Outcome);
  } catch (...) {
    exception_message = DescribeFailure(std::current_exception());
    Fail();
    return;
  }
  if (params.Delay > std::chrono::milliseconds(0) && !terminateRequested_) {
    // The pause holds the slot: the worker ends when it is over.
    stage_ = Stage::Pause;
    pause_ = loop_.AddTimer(params.Delay, [this] { Finish(); });
    return;
  }
  Finish();
}

void TProcessLinksInThreads::Fail() {
  status_code = LinkOutcome::Failure({OutcomeKind::Other, exception_message}, client_.Elapsed());
  failed_ = true;
  Finish();
}

void TProcessLinksInThreads::Finish() {
  // Set before the report: a stop handled after this finds neither Transfer nor Pause and does not
  // finish the worker twice.
  stage_ = Stage::Done;
  context_.Finished(*this);
}

}  // namespace qm
