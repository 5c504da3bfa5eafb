#include "engine/LinkWorker.h"

#include <cxxabi.h>

#include <chrono>
#include <cstdlib>
#include <typeinfo>
#include <utility>

#include "engine/OutputFiles.h"
#include "http/HttpClient.h"

namespace qm {

std::mutex StartLock;
std::mutex StatusLock;
std::mutex EndLock;

namespace {

// Demangled class name without its namespaces ("FormatError", "runtime_error").
std::string ClassName(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled) ? demangled : type.name();
  std::free(demangled);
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
    return ClassName(typeid(e)) + " with message " + e.what();
  } catch (...) {
    return "unknown failure with message ";
  }
}

}  // namespace

TProcessLinksInThreads::TProcessLinksInThreads(const WorkerContext& context, std::string url_,
                                               std::int32_t thread_number_, std::int32_t row_number_)
    : url(std::move(url_)),
      thread_number(thread_number_),
      row_number(row_number_),
      context_(context),
      RequestHeaders(std::make_unique<HeaderList>()),
      HttpClient_(std::make_unique<HttpClient>()) {
  // Started last, once every field is in place.
  thread_ = std::thread(&TProcessLinksInThreads::ThreadMain, this);
}

TProcessLinksInThreads::~TProcessLinksInThreads() {
  if (thread_.joinable()) {
    Terminate();
    WaitFor();
  }
  RequestHeaders.reset();
  HttpClient_.reset();
}

void TProcessLinksInThreads::Terminate() {
  {
    std::lock_guard lock(pauseMutex_);
    terminateRequested_.store(true, std::memory_order_release);
  }
  pauseEnd_.notify_all();
  // Released by WorkerTerminated, which also runs on the GUI thread: gone means ended.
  if (HttpClient_) HttpClient_->Abort();
}

void TProcessLinksInThreads::WaitFor() {
  if (!thread_.joinable()) return;
  context_.Gui.RunUntil([this] { return ended_.load(std::memory_order_acquire); });
  thread_.join();
}

void TProcessLinksInThreads::ThreadMain() {
  try {
    Execute();
  } catch (...) {
    fatalException_ = std::current_exception();
  }
  finished_.store(true, std::memory_order_release);
  try {
    context_.Gui.RunAndWait([this] { WorkerTerminated(); });
  } catch (...) {
    if (!fatalException_) fatalException_ = std::current_exception();
  }
  ended_.store(true, std::memory_order_release);
  context_.Gui.Notify();
}

void TProcessLinksInThreads::Execute() {
  const RunParameters& params = context_.Params;
  try {
    std::string requestDump, headDump, bodyDump;
    {
      std::lock_guard lock(StartLock);
      context_.Gui.RunAndWait([this] { WorkerStarted(); });
      const LocalTimeStamp t = LocalTimeStamp::Now();
      // Built even when the dump is off, so a bad template fails every worker alike.
      auto dumpName = [&](const char* kind, bool save) {
        std::string name =
            FormatDumpName(params.DumpNameTemplate, kind, t, row_number, thread_number, params.UrlListFileName);
        return save ? name : std::string();
      };
      requestDump = dumpName("request", params.SaveRequestDump);
      headDump = dumpName("head", params.SaveHeadDump);
      bodyDump = dumpName("body", params.SaveBodyDump);
    }

    bool success = false;
    std::int32_t statusCode = 0;
    std::string responseHeaders, responseBody, errorText, statusText;
    if (params.RequestMethod == "GET") {
      AddGetRequestHeaders(url, *RequestHeaders);
      success = SendGetRequest(url, "1.1", *RequestHeaders, responseHeaders, responseBody, errorText,
                               params.Timeout, params.MaxDownloadSize, statusCode, statusText, requestDump,
                               headDump, bodyDump, thread_number, *HttpClient_);
    } else if (params.RequestMethod == "POST") {
      AddPostRequestHeaders(url, *RequestHeaders, "");
      success = SendPostRequest(url, "1.1", "", *RequestHeaders, responseHeaders, responseBody, errorText,
                                params.Timeout, params.MaxDownloadSize, statusCode, statusText, requestDump,
                                headDump, bodyDump, thread_number, *HttpClient_);
    } else {
      AddGetRequestHeaders(url, *RequestHeaders);
      success = SendHeadRequest(url, "1.1", *RequestHeaders, responseHeaders, errorText, params.Timeout,
                                statusCode, statusText, requestDump, headDump, thread_number, *HttpClient_);
    }

    // The connection's handles go here, on this thread, not with the client on the GUI thread.
    HttpClient_->Release();
    {
      std::lock_guard lock(StatusLock);
      status_code = success ? std::to_string(statusCode) : "error";
    }
    if (params.Delay > 0) {
      std::unique_lock lock(pauseMutex_);
      pauseEnd_.wait_for(lock, std::chrono::milliseconds(params.Delay),
                         [this] { return terminateRequested_.load(std::memory_order_acquire); });
    }
  } catch (...) {
    {
      std::lock_guard lock(StatusLock);
      status_code = "error";
    }
    exception_message = DescribeFailure(std::current_exception());
    context_.Gui.RunAndWait([this] { ShowFailureAndExit(); });
  }
}

void TProcessLinksInThreads::WorkerStarted() {
  IRunView& view = context_.View;
  if (view.BusyPosition() < view.BusyMaximum()) view.SetBusyPosition(view.BusyPosition() + 1);
}

void TProcessLinksInThreads::WorkerEnded() {
  IRunView& view = context_.View;
  if (view.BusyPosition() > 0) view.SetBusyPosition(view.BusyPosition() - 1);
  long long done = 0;
  try {
    done = std::stoll(view.DoneCountText());
  } catch (const std::exception&) {
    done = 0;  // a panel that holds no number starts counting again
  }
  view.SetDoneCountText(std::to_string(done + 1));
}

void TProcessLinksInThreads::WorkerTerminated() {
  std::lock_guard lock(EndLock);
  ++context_.EndsHandled;
  WorkerEnded();
  RequestHeaders.reset();
  HttpClient_.reset();
}

void TProcessLinksInThreads::ShowFailureAndExit() { context_.View.ShowFailureAndExit(exception_message); }

}  // namespace qm
