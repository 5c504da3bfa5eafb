#pragma once
// The one-line error texts of an exchange that failed on the way.
#include <chrono>
#include <cstddef>
#include <optional>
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

// The failure of an exchange sent through a proxy ("host:port", "" when not known) that
// the proxy explains, with a text naming it: not found, not reached, or its refusal to
// connect onwards (connectCode: its answer to CONNECT, 0 for none). None when the failure
// is the link's own host's (target "host:port"), reached directly.
std::optional<TransportError> ClassifyProxyError(int curlCode, long osErrno, const std::string& libraryText,
                                                 long connectCode, const std::string& proxy,
                                                 const std::string& target);

}  // namespace qm
