#pragma once
// The one-line error texts of an exchange that failed on the way.
#include <string>

namespace qm {

// A URL whose request is over the HTTP library's limit (1 MB).
inline constexpr const char* kUrlTooLongErrorText = "URL too long (the request would be over 1 MB)";

// Maps a libcurl result and the OS error number to the one-line error description.
std::string TransportErrorText(int curlCode, long osErrno, const std::string& libraryText);

}  // namespace qm
