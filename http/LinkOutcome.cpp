/*
 * Builds the record of how a link's exchange ended and words it for output. Answer and Failure are
 * the two ways in: EndSend picks one by whether the transfer completed, so a 404 is still an
 * answer. Whether a status counts as failed is a separate question, put to IsFailedStatus.
 */
#include "http/LinkOutcome.h"

#include <utility>

namespace qm {

const char* OutcomeKindName(OutcomeKind kind) {
  switch (kind) {
    case OutcomeKind::Answered:
      return "answered";
    case OutcomeKind::NameNotFound:
      return "name not found";
    case OutcomeKind::NameServerFailure:
      return "name server failure";
    case OutcomeKind::Refused:
      return "refused";
    case OutcomeKind::Unreachable:
      return "unreachable";
    case OutcomeKind::TimedOut:
      return "timed out";
    case OutcomeKind::TotalTimeExceeded:
      return "total time exceeded";
    case OutcomeKind::Reset:
      return "reset";
    case OutcomeKind::Tls:
      return "TLS";
    case OutcomeKind::MalformedAnswer:
      return "malformed answer";
    case OutcomeKind::TooLarge:
      return "too large";
    case OutcomeKind::BadUrl:
      return "bad URL";
    case OutcomeKind::LocalShortage:
      return "local shortage";
    case OutcomeKind::Aborted:
      return "aborted";
    case OutcomeKind::Proxy:
      return "proxy";
    // Shares the final return with values outside the enum. Without a default label, compilers can
    // warn when a new kind has no case.
    case OutcomeKind::Other:
      break;
  }
  return "other";
}

std::string StatusName(std::optional<std::int32_t> statusCode) {
  return statusCode ? std::to_string(*statusCode) : std::string(kNoAnswerStatusName);
}

// No status counts as failed, as do 400 to 599: 404 gives true, 302 and 600 give false.
bool IsFailedStatus(std::optional<std::int32_t> statusCode) {
  return !statusCode || (*statusCode >= 400 && *statusCode <= 599);
}

LinkOutcome LinkOutcome::Answer(std::int32_t statusCode, std::string reason, std::string location,
                                std::chrono::milliseconds elapsed) {
  LinkOutcome outcome;
  outcome.Kind = OutcomeKind::Answered;
  outcome.StatusCode = statusCode;
  outcome.Text = std::move(reason);
  // Only a redirect has a target.
  if (statusCode >= 300 && statusCode <= 399) outcome.Location = std::move(location);
  outcome.Elapsed = elapsed;
  return outcome;
}

// Leaves StatusCode and Location untouched; the error's text goes where Answer puts the reason, so
// readers of Text must check the kind first.
LinkOutcome LinkOutcome::Failure(TransportError error, std::chrono::milliseconds elapsed) {
  LinkOutcome outcome;
  // A failure is never an answer, whatever a caller passes.
  outcome.Kind = error.Kind == OutcomeKind::Answered ? OutcomeKind::Other : error.Kind;
  outcome.Text = std::move(error.Text);
  outcome.Elapsed = elapsed;
  return outcome;
}

}  // namespace qm
