#pragma once
// One HTTP/1.1 client for one exchange: a libcurl easy handle that a transfer loop drives
// (TransferLoop), which bounds each wait for incoming data to the millisecond. Each
// exchange makes a new handle on its thread, kept until the next exchange, Release or
// destruction.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/AnswerReader.h"
#include "http/ExchangeOptions.h"

namespace qm {

struct ClientUrl;
struct LookupResult;

class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(HttpClient&& other) noexcept;
  HttpClient& operator=(HttpClient&& other) noexcept;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Request settings; reset once the request has been sent.
  void SetProtocol(const std::string& version);          // "1.0" or "1.1" (anything else speaks 1.1)
  void SetTimeout(std::chrono::milliseconds timeout);    // longest wait for data; 0 or less: no limit
  void SetRange(std::int64_t first, std::int64_t last);  // Range line when last > 0
  void SetMimeType(const std::string& mimeType);         // content type of a non-empty body
  void AddHeader(const std::string& line);               // sent after the client's own lines
  void SetDocument(std::string body);
  // Bodies are not kept beyond this many bytes; reading stops there. Negative: no limit.
  void SetBodyLimit(std::int64_t maxBytes);
  // Longest time of the whole exchange, its name lookup to the answer's end; 0 or less: none.
  void SetTotalLimit(std::chrono::milliseconds limit);
  // The proxy of the exchange (ExchangeOptions); ProxyMode::None: direct, whatever the
  // environment says.
  void SetProxy(ProxyMode mode, const std::string& url);
  // Certificates of `caFile` trusted beside the system's ("": none); `insecure`: none checked.
  void SetCertificates(const std::string& caFile, bool insecure);
  // Reuse an open connection to the host that an earlier exchange on the same transfer loop
  // left in its cache, and leave this one there when the answer allows; else the exchange
  // opens its own and closes it at its end.
  void SetKeepConnection(bool keep);

  // One exchange, driven on the calling thread by a transfer loop made for the call
  // (TransferLoop::RunHere). True when it completed without a transport error, whatever
  // the status.
  bool Perform(const std::string& method, const std::string& url);

  // The same exchange in steps, for a transfer loop that drives many: Begin sets it up and
  // is false when it ended before any transfer (the results say why); the loop then runs
  // Easy() and ends it with FinishTransfer (libcurl's result) or FailTransfer (timeout,
  // abort), which give Perform's result.
  bool Begin(const std::string& method, const std::string& url);
  // After Begin: the host name the loop must look up (NameLookup) before it runs the
  // transfer, "" when none is needed (an address, a name libcurl answers itself, or one
  // looked up within the last minute). LookupEnded hands the lookup's addresses over, or
  // gives the error to end the exchange with.
  const std::string& PendingLookup() const { return pendingLookup_; }
  std::optional<TransportError> LookupEnded(const LookupResult& result);
  void* Easy() const;
  AnswerReader& Reader() { return answer_; }
  // The loop saw an event on the exchange's socket: progress only before the answer's
  // first byte (AnswerReader::NoteSocketActivity).
  void NoteSocketActivity(AnswerReader::Clock::time_point now);
  std::chrono::milliseconds Timeout() const { return timeout_; }
  std::chrono::milliseconds TotalLimit() const { return totalLimit_; }
  bool FinishTransfer(int curlCode);
  void FailTransfer(TransportError error);
  // Before the loop gives the transfer up (timeout, abort): its TLS connection is closed
  // without another read or a closing alert. libcurl would otherwise read from it once
  // more, which carries a handshake under way on by a step, a millisecond of CPU each.
  void AbandonConnection();

  // Frees the libcurl handles (and their descriptors) while keeping the results; a later
  // exchange makes new ones.
  void Release();

  // Results of the last exchange.
  std::int32_t ResultCode() const { return answer_.StatusCode(); }
  const std::string& ResultString() const { return answer_.StatusText(); }
  // Status line, header lines and one empty line, without line ends.
  const std::vector<std::string>& ResponseHeaders() const { return answer_.Headers(); }
  std::string TakeDocument() { return answer_.TakeBody(); }
  // The redirect target of a 3xx answer; "" otherwise.
  const std::string& ResultLocation() const { return answer_.Location(); }
  // Why the last exchange had no answer.
  const TransportError& LastError() const { return answer_.Error(); }
  const std::string& LastErrorText() const { return answer_.ErrorText(); }
  // From the start of the last exchange (Begin) to its end.
  std::chrono::milliseconds Elapsed() const { return elapsed_; }
  // The last exchange failed before anything was sent, because its socket or its name
  // lookup could not have a descriptor: the same request may be tried again once some
  // are free.
  bool ShortOfDescriptors() const { return shortOfDescriptors_; }

 private:
  struct Handles;
  // Sets the handle up for this request (Configure: the error when that fails), and
  // classifies how the transfer ended in libcurl.
  bool Prepare(const std::string& method, const std::string& url);
  // The exchange ends without an answer.
  void Fail(TransportError error);
  void NoteEnd();
  std::optional<TransportError> Configure(const std::string& method, const ClientUrl& target);
  bool Collect(int curlCode);
  void ResetRequestSettings();
  void PlanLookup(const ClientUrl& target);
  // A failure the proxy explains gets a text that names the proxy.
  void NameProxyFailure(int curlCode, long osErrno);
  void UseAddresses(const std::string& addresses);

  std::unique_ptr<Handles> handles_;
  // request
  std::string version_ = "1.1";
  std::chrono::milliseconds timeout_{0};
  std::chrono::milliseconds totalLimit_{0};
  std::int64_t rangeFirst_ = 0, rangeLast_ = 0;
  std::string mimeType_;
  std::vector<std::string> headers_;
  std::string requestBody_;
  std::int64_t bodyLimit_ = -1;
  ProxyMode proxyMode_ = ProxyMode::None;
  std::string proxyUrl_, caFile_;
  bool insecure_ = false;
  bool keepConnection_ = false;
  // the exchange's host as libcurl sees it, and what is still to be looked up
  std::string host_, port_, pendingLookup_;
  std::chrono::steady_clock::time_point start_{};
  std::chrono::milliseconds elapsed_{0};
  // answer
  AnswerReader answer_;
  bool shortOfDescriptors_ = false;
};

}  // namespace qm
