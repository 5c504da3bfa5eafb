#pragma once
// The one-line error texts of an exchange that failed on the way.
#include <chrono>
#include <cstddef>
#include <string>

#include "http/LinkOutcome.h"

namespace qm {

// The HTTP library's limit on a request's bytes; a URL longer than this cannot be sent.
inline constexpr std::size_t kMaxRequestBytes = 1024 * 1024;
// A URL whose request is over that limit.
inline constexpr const char* kUrlTooLongErrorText = "URL too long (the request would be over 1 MB)";
// A URL that names no host to connect to ("http://", "http:///page.html").
inline constexpr const char* kNoHostErrorText = "URL has no host";

// An exchange cut at its total limit: "Answer took too long (over 30 s in all)", the
// seconds with up to three decimals ("over 1.5 s in all").
std::string TotalLimitErrorText(std::chrono::milliseconds limit);

// Maps a libcurl result and the OS error number to the kind of failure and its one-line
// description.
TransportError ClassifyTransportError(int curlCode, long osErrno, const std::string& libraryText);

}  // namespace qm
