#include "http/TransportErrors.h"

#include <curl/curl.h>

#include <cerrno>

#include "common/TextUtil.h"

namespace qm {

std::string TotalLimitErrorText(std::chrono::milliseconds limit) {
  const long long ms = limit.count();
  std::string seconds = std::to_string(ms / 1000);
  if (const long long part = ms % 1000; part != 0) {
    std::string decimals = std::to_string(1000 + part).substr(1);
    decimals.erase(decimals.find_last_not_of('0') + 1);
    seconds += "." + decimals;
  }
  return "Answer took too long (over " + seconds + " s in all)";
}

std::string TransportErrorText(int curlCode, long osErrno, const std::string& libraryText) {
  // libcurl keeps the errno of a failed connect attempt after it has connected to another
  // address of the host, so connect errors only count when connecting was what failed.
  if (curlCode == CURLE_COULDNT_CONNECT) {
    switch (osErrno) {
      case ECONNREFUSED:
        return "Connection refused";
      case ENETUNREACH:
        return "Network is unreachable";
      case EHOSTUNREACH:
        return "No route to host";
      case ETIMEDOUT:
        return "Connection timed out";
      default:
        break;
    }
  }
  if (osErrno == ECONNRESET || osErrno == EPIPE) return "Connection reset by peer";
  switch (curlCode) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return "Host not found";
    case CURLE_OPERATION_TIMEDOUT:
      return "Connection timed out";
    case CURLE_GOT_NOTHING:   // closed before any answer
    case CURLE_PARTIAL_FILE:  // closed in the middle of the body
      return "Connection reset by peer";
    default:
      break;
  }
  std::string text = libraryText.empty() ? curl_easy_strerror(static_cast<CURLcode>(curlCode)) : libraryText;
  // one line only
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return TrimBlanks(text);
}

}  // namespace qm
