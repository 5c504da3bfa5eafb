#pragma once
// What one transfer has read of its answer, fed by libcurl's header and write callbacks,
// and how the transfer's end is classified. It holds no libcurl handle: the transfer loop
// that drives the transfer feeds it and asks it when the answer last made progress.
// The body's Content-Length is read here rather than by libcurl (which is told to ignore
// it), since libcurl refuses a bad value without saying what the value was.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/LinkOutcome.h"

namespace qm {

class AnswerReader {
 public:
  using Clock = std::chrono::steady_clock;

  // A fresh answer. bodyLimit: body bytes kept, reading stops there (negative: no limit);
  // head: the request was HEAD. The idle clock starts at now.
  void Start(std::int64_t bodyLimit, bool head, Clock::time_point now);

  // CURLOPT_HEADERFUNCTION and CURLOPT_WRITEFUNCTION; their user data is the reader.
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* reader);
  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* reader);

  // Bytes of status, header and trailer lines one answer may hold, interim answers
  // included (libcurl's own bound on header lines, which trailer lines escape).
  static constexpr std::size_t kMaxHeaderBytes = 300 * 1024;

  // Bytes moved on the transfer's socket. Until the answer's first byte they are progress
  // (the connection, the TLS handshake, the request going out). From then on only a piece
  // of the answer counts: a complete status or header line, a body block, a trailer line.
  // So bytes that bring none (a line dripped a byte at a time, chunk framing, an endless
  // chunk extension) cannot keep a transfer alive.
  void NoteSocketActivity(Clock::time_point now) {
    if (!answerBegun_) lastProgress_ = now;
  }
  // The driver learnt from libcurl that the answer's first byte has come.
  void NoteAnswerBegun() { answerBegun_ = true; }
  bool AnswerBegun() const { return answerBegun_; }
  // When the answer last made progress; the idle timeout runs from here.
  Clock::time_point LastProgress() const { return lastProgress_; }
  // All body bytes wanted are in (the limit, or the length the answer announced): the
  // driver may end the transfer.
  bool StoppedAtLimit() const { return stoppedAtLimit_; }

  // The transfer has ended inside libcurl with this result (CURLcode), the OS error number
  // (CURLINFO_OS_ERRNO), libcurl's error buffer, and whether the request went out
  // (CURLINFO_REQUEST_SIZE above 0). True when the answer counts as received.
  bool Finish(int curlCode, long osErrno, std::string_view libraryText, bool requestSent);
  // The transfer failed outside libcurl (timeout, abort, set-up): no answer, this error.
  void Fail(TransportError error);

  // Results once finished.
  std::int32_t StatusCode() const { return statusCode_; }
  const std::string& StatusText() const { return statusText_; }
  // Status line, header lines and one empty line, without line ends.
  const std::vector<std::string>& Headers() const { return headers_; }
  std::string TakeBody() { return std::move(body_); }
  // The value of the final answer's last Location line, without blanks around it; "" when
  // it has none or is no redirect.
  const std::string& Location() const { return location_; }
  // Why there is no answer.
  const TransportError& Error() const { return error_; }
  const std::string& ErrorText() const { return error_.Text; }

 private:
  TransportError ClassifyFailure(int curlCode, long osErrno, std::string_view libraryText,
                                 bool requestSent) const;
  // A header line of the final answer that frames its body; false: refused, which ends
  // the transfer.
  bool ReadFraming(std::string_view line);
  void NoteHeaderBlockEnd();

  std::int64_t bodyLimit_ = -1;
  bool head_ = false;
  Clock::time_point lastProgress_{};
  bool answerBegun_ = false;  // a byte of the answer has come
  std::vector<std::string> headers_;
  std::size_t locationLine_ = 0;  // in headers_, of the last Location line; 0: none
  bool inHeaderBlock_ = false;
  bool headerDone_ = false;  // the final header block is complete, or the body has begun
  std::size_t headerBytes_ = 0;
  bool tooManyHeaderBytes_ = false;
  std::string body_;
  bool stoppedAtLimit_ = false;
  // The answer's framing: its Content-Length (-1: none), a chunked body, or the value of
  // a Content-Length that is no length.
  std::int64_t contentLength_ = -1;
  bool chunked_ = false;
  bool badContentLength_ = false;
  std::string badContentLengthValue_;
  std::int32_t statusCode_ = 0;
  std::string statusText_;
  std::string location_;
  TransportError error_;
};

}  // namespace qm
