#pragma once
// What came of one link's exchange, as one value: made where the exchange ends, and read
// by everything that shows it (result file, records, summary, exit code), so that none
// has to tell a timeout from a refused connection by its text.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace qm {

// How an exchange ended: with an answer, or why without one.
enum class OutcomeKind {
  Answered,           // an answer came, whatever its status
  NameNotFound,       // a name server said the host name has no address
  NameServerFailure,  // the name servers failed, refused or never answered: nothing said
  Refused,            // the host refused the connection
  Unreachable,        // no route to the host or its network
  TimedOut,           // nothing came for the timeout
  TotalTimeExceeded,  // the exchange went on past its total limit
  Reset,              // the server reset or closed the connection before the answer's end
  Tls,                // the TLS handshake or the server's certificate failed, or TLS is missing
  MalformedAnswer,    // an answer that cannot be read as HTTP
  TooLarge,           // the answer's header block or one of its lines is over its bound
  BadUrl,             // a URL without a host, or whose request is over the library's limit
  LocalShortage,      // too few descriptors or too little memory, or no client to be had
  Aborted,            // given up by a stop
  Proxy,              // the proxy could not be found or reached, or would not carry the request
  Other,              // anything else the HTTP library reports
};

// "answered", "name not found", ...: for notes and test output.
const char* OutcomeKindName(OutcomeKind kind);

// An exchange that failed on the way: why, and its one-line text.
struct TransportError {
  OutcomeKind Kind = OutcomeKind::Other;
  std::string Text;
};

// The status of a link without an answer, as its result file and records name it.
inline constexpr const char* kNoAnswerStatusName = "error";

// The decimal status code, or "error" without one.
std::string StatusName(std::optional<std::int32_t> statusCode);
// A 4xx or 5xx status, or none at all.
bool IsFailedStatus(std::optional<std::int32_t> statusCode);

struct LinkOutcome {
  OutcomeKind Kind = OutcomeKind::Other;
  // With an answer only; 0 when its status line could not be read (HTTP/0.9).
  std::optional<std::int32_t> StatusCode;
  std::string Text;                      // the answer's reason phrase, or why there is no answer
  std::string Location;                  // the redirect target of a 3xx answer that names one
  std::chrono::milliseconds Elapsed{0};  // from the exchange's start to its end

  bool Answered() const { return StatusCode.has_value(); }
  std::string Status() const { return StatusName(StatusCode); }
  bool Failed() const { return IsFailedStatus(StatusCode); }

  static LinkOutcome Answer(std::int32_t statusCode, std::string reason, std::string location,
                            std::chrono::milliseconds elapsed);
  static LinkOutcome Failure(TransportError error, std::chrono::milliseconds elapsed);
};

}  // namespace qm
