#include "http/AnswerReader.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>

#include "common/TextUtil.h"
#include "http/TransportErrors.h"

namespace qm {
namespace {

constexpr std::string_view kLocationName = "location:";

std::string_view StripLineEnd(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool StartsWithHttpNoCase(std::string_view s) {
  return s.size() >= 5 && EqualsNoCase(s.substr(0, 5), "http/");
}

// Status code of a status line: the number after its first blank, 0 when that is no number.
// Read here rather than from libcurl, which reports 200 for a status line not in capitals.
std::int32_t CodeOf(std::string_view statusLine) {
  std::size_t b1 = statusLine.find(' ');
  if (b1 == std::string_view::npos) return 0;
  std::string_view word = statusLine.substr(b1 + 1);
  word = word.substr(0, word.find(' '));
  if (word.empty() || word.size() > 9 || word.find_first_not_of("0123456789") != std::string_view::npos)
    return 0;
  std::int32_t code = 0;
  for (char ch : word) code = code * 10 + (ch - '0');
  return code;
}

// Reason text of a status line: what follows the blank after the code.
std::string ReasonOf(std::string_view statusLine) {
  std::size_t b1 = statusLine.find(' ');
  if (b1 == std::string_view::npos) return {};
  std::size_t b2 = statusLine.find(' ', b1 + 1);
  if (b2 == std::string_view::npos) return {};
  return std::string(statusLine.substr(b2 + 1));
}

// Status codes whose answers have no body, whatever their header lines say.
bool IsBodyless(std::int32_t code) {
  return (code >= 100 && code <= 199) || code == 204 || code == 304;
}

enum class LengthRead { Length, TooLarge, NoLength };

// A Content-Length value read as libcurl reads it: blanks skipped, then an optional "+"
// and decimal digits, whatever follows them ignored.
LengthRead ReadLength(std::string_view value, std::int64_t& length) {
  std::size_t at = value.find_first_not_of(" \t\v\f");
  if (at == std::string_view::npos) return LengthRead::NoLength;
  if (value[at] == '+') ++at;
  if (at >= value.size() || value[at] < '0' || value[at] > '9') return LengthRead::NoLength;
  length = 0;
  for (; at < value.size() && value[at] >= '0' && value[at] <= '9'; ++at) {
    const int digit = value[at] - '0';
    if (length > (INT64_MAX - digit) / 10) return LengthRead::TooLarge;
    length = length * 10 + digit;
  }
  return LengthRead::Length;
}

// A header value as an error text shows it: on one line, and not all of a long one.
std::string ShownValue(std::string_view value) {
  constexpr std::size_t kMostShown = 64;
  std::string shown = TrimBlanks(value);
  if (shown.empty()) return "(empty)";
  if (shown.size() > kMostShown) shown = shown.substr(0, kMostShown) + "...";
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return shown;
}

bool NamesChunked(std::string_view codings) {
  while (!codings.empty()) {
    const std::size_t comma = codings.find(',');
    if (EqualsNoCase(TrimBlanks(codings.substr(0, comma)), "chunked")) return true;
    codings.remove_prefix(comma == std::string_view::npos ? codings.size() : comma + 1);
  }
  return false;
}

}  // namespace

void AnswerReader::Start(std::int64_t bodyLimit, bool head, Clock::time_point now) {
  *this = AnswerReader();
  bodyLimit_ = bodyLimit;
  head_ = head;
  lastProgress_ = now;
}

std::size_t AnswerReader::OnHeader(char* data, std::size_t size, std::size_t count, void* reader) {
  auto* r = static_cast<AnswerReader*>(reader);
  const std::size_t n = size * count;
  r->headerBytes_ += n;
  if (r->headerBytes_ > kMaxHeaderBytes) {
    r->tooManyHeaderBytes_ = true;
    return 0;  // ends the transfer
  }
  r->lastProgress_ = Clock::now();
  r->answerBegun_ = true;
  std::string_view line = StripLineEnd(std::string_view(data, n));
  if (!r->headerDone_ && StartsWithHttpNoCase(line)) {  // a new answer block (after 100 Continue, say)
    r->headers_.clear();
    r->headers_.reserve(16);  // room for a usual answer's lines at once
    r->headers_.emplace_back(line);
    r->locationLine_ = 0;
    r->inHeaderBlock_ = true;
    r->contentLength_ = -1;
    r->chunked_ = false;
  } else if (!r->inHeaderBlock_) {
    // trailers after a chunked body: counted, not kept
  } else if (line.empty()) {
    r->headers_.emplace_back();
    r->inHeaderBlock_ = false;
    const std::int32_t code = CodeOf(r->headers_.front());
    if (code < 100 || code > 199) r->NoteHeaderBlockEnd();  // 1xx answers are interim
  } else if (r->headers_.size() > 1 && std::string_view(" \t\":=").find(line[0]) != std::string_view::npos) {
    std::size_t b = line.find_first_not_of(" \t");
    std::string& prev = r->headers_.back();
    prev += ' ';
    if (b != std::string_view::npos) prev.append(line.substr(b));
  } else {
    if (!r->ReadFraming(line)) return 0;
    // Its value is read once the answer is complete: a folded line may still add to it.
    if (line.size() >= kLocationName.size() &&
        EqualsNoCase(line.substr(0, kLocationName.size()), kLocationName))
      r->locationLine_ = r->headers_.size();
    r->headers_.emplace_back(line);
  }
  return n;
}

bool AnswerReader::ReadFraming(std::string_view line) {
  constexpr std::string_view kLength = "content-length:", kCoding = "transfer-encoding:";
  if (IsBodyless(CodeOf(headers_.front()))) return true;
  if (line.size() >= kCoding.size() && EqualsNoCase(line.substr(0, kCoding.size()), kCoding)) {
    chunked_ = chunked_ || NamesChunked(line.substr(kCoding.size()));
    return true;
  }
  if (line.size() < kLength.size() || !EqualsNoCase(line.substr(0, kLength.size()), kLength)) return true;
  const std::string_view value = line.substr(kLength.size());
  std::int64_t length = 0;
  switch (ReadLength(value, length)) {
    case LengthRead::Length:
      contentLength_ = length;
      return true;
    case LengthRead::TooLarge:  // more than can come: read until the server closes
      return true;
    case LengthRead::NoLength:
      break;
  }
  badContentLength_ = true;
  badContentLengthValue_ = ShownValue(value);
  return false;
}

void AnswerReader::NoteHeaderBlockEnd() {
  headerDone_ = true;
  // An empty body announced: the answer is complete (libcurl waits for the close).
  if (!head_ && !chunked_ && contentLength_ == 0) stoppedAtLimit_ = true;
}

std::size_t AnswerReader::OnBody(char* data, std::size_t size, std::size_t count, void* reader) {
  auto* r = static_cast<AnswerReader*>(reader);
  const std::size_t n = size * count;
  r->lastProgress_ = Clock::now();
  r->answerBegun_ = true;
  r->headerDone_ = true;
  if (r->inHeaderBlock_) {  // libcurl began the body without an empty line: close the block
    r->headers_.emplace_back();
    r->inHeaderBlock_ = false;
  }
  // Short when more came than is wanted, which ends the transfer.
  std::size_t take = n;
  const auto keepAtMost = [&](std::int64_t most) {
    const auto limit = static_cast<std::size_t>(most);
    const std::size_t room = limit - std::min(r->body_.size(), limit);
    if (take < room) return;
    take = room;
    r->stoppedAtLimit_ = true;
  };
  if (r->bodyLimit_ >= 0) keepAtMost(r->bodyLimit_);
  if (!r->head_ && !r->chunked_ && r->contentLength_ >= 0) keepAtMost(r->contentLength_);
  r->body_.append(data, take);
  return take;
}

TransportError AnswerReader::ClassifyFailure(int curlCode, long osErrno, std::string_view libraryText,
                                             bool requestSent) const {
  if (badContentLength_)
    return {OutcomeKind::MalformedAnswer, "Invalid Content-Length: " + badContentLengthValue_};
  // In the words libcurl uses for the same bound on the header block alone.
  if (tooManyHeaderBytes_)
    return {OutcomeKind::TooLarge, "Too large response headers: " + std::to_string(headerBytes_) + " > " +
                                       std::to_string(kMaxHeaderBytes)};
  // libcurl refuses an over-long line of the answer as if memory had run out: a status or
  // header line over CURL_MAX_HTTP_HEADER, a trailer line over its own smaller buffer.
  static_assert(CURL_MAX_HTTP_HEADER == 100 * 1024, "the text below names the limit");
  // Before anything went out, the one thing libcurl refuses so is a request over 1 MB.
  if (curlCode == CURLE_OUT_OF_MEMORY && !requestSent) return {OutcomeKind::BadUrl, kUrlTooLongErrorText};
  if (curlCode == CURLE_OUT_OF_MEMORY && requestSent && !headerDone_)
    return {OutcomeKind::TooLarge, "Answer header line too large (over 100 KB)"};
  if (curlCode == CURLE_RECV_ERROR && headerDone_ && libraryText == "Out of memory in chunked-encoding")
    return {OutcomeKind::TooLarge, "Answer trailer line too large"};
  // A body without a status line (HTTP/0.9) where no body may come.
  if (curlCode == CURLE_WEIRD_SERVER_REPLY && head_ && headers_.empty())
    return {OutcomeKind::MalformedAnswer, "No status line in the answer to HEAD"};
  TransportError error = ClassifyTransportError(curlCode, osErrno, std::string(libraryText));
  // libcurl refuses a status code out of range as it refuses a scheme it does not speak.
  if (curlCode == CURLE_UNSUPPORTED_PROTOCOL)
    error.Kind = requestSent ? OutcomeKind::MalformedAnswer : OutcomeKind::BadUrl;
  return error;
}

bool AnswerReader::Finish(int curlCode, long osErrno, std::string_view libraryText, bool requestSent) {
  // A stop at the body limit is our own (libcurl reports a write error).
  if (curlCode != CURLE_OK && !stoppedAtLimit_) {
    Fail(ClassifyFailure(curlCode, osErrno, libraryText, requestSent));
    return false;
  }
  // libcurl takes a close before the empty line after the headers as the answer's end.
  if (!headers_.empty() && !headerDone_) {
    Fail({OutcomeKind::Reset, "Connection reset by peer"});
    return false;
  }
  // Closed before the body's announced end.
  if (!stoppedAtLimit_ && !head_ && !chunked_ && contentLength_ > 0) {
    Fail({OutcomeKind::Reset, "Connection reset by peer"});
    return false;
  }
  if (!headers_.empty()) {
    statusCode_ = CodeOf(headers_.front());
    statusText_ = ReasonOf(headers_.front());
    if (statusCode_ >= 300 && statusCode_ <= 399 && locationLine_ > 0)
      location_ = TrimBlanks(std::string_view(headers_[locationLine_]).substr(kLocationName.size()));
  }
  return true;
}

void AnswerReader::Fail(TransportError error) {
  error_ = std::move(error);
  headers_.clear();
  locationLine_ = 0;
  body_.clear();
  statusCode_ = 0;
  statusText_.clear();
  location_.clear();
}

}  // namespace qm
