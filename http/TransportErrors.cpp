/*
 * Turns the numbers and text libcurl leaves after a failed exchange into a kind of failure and a
 * short English sentence. The general classifier weighs the result code against the OS error
 * number and falls back on libcurl's own text. The proxy classifier answers only for failures it
 * can pin on the proxy, and borrows the general one to interpret a failed connect. The functions
 * keep no state between calls and work from their arguments alone.
 */
#include "http/TransportErrors.h"

#include <curl/curl.h>

#include <cerrno>
#include <string_view>

#include "common/TextUtil.h"

namespace qm {

std::string TotalLimitErrorText(std::chrono::milliseconds limit) {
  const long long ms = limit.count();
  std::string seconds = std::to_string(ms / 1000);
  // The fraction is left out for whole seconds. That also guarantees a nonzero digit below, so the
  // search for the last one always finds something.
  if (const long long part = ms % 1000; part != 0) {
    // Adding 1000 and dropping the leading 1 keeps the zeros in front: 1050 ms has part 50, which
    // becomes "1050", then "050", then "05", giving "1.05".
    std::string decimals = std::to_string(1000 + part).substr(1);
    decimals.erase(decimals.find_last_not_of('0') + 1);
    seconds += "." + decimals;
  }
  return "Answer took too long (over " + seconds + " s in all)";
}

TransportError ClassifyTransportError(int curlCode, long osErrno, const std::string& libraryText) {
  // libcurl keeps the errno of a failed connect attempt after it has connected to another
  // address of the host, so connect errors only count when connecting was what failed.
  if (curlCode == CURLE_COULDNT_CONNECT) {
    switch (osErrno) {
      case ECONNREFUSED:
        return {OutcomeKind::Refused, "Connection refused"};
      case ENETUNREACH:
        return {OutcomeKind::Unreachable, "Network is unreachable"};
      case EHOSTUNREACH:
        return {OutcomeKind::Unreachable, "No route to host"};
      case ETIMEDOUT:
        return {OutcomeKind::TimedOut, "Connection timed out"};
      default:
        break;
    }
  }
  // Tested before the result code, so a reset connection is reported as such whichever code
  // libcurl gave for it.
  if (osErrno == ECONNRESET || osErrno == EPIPE) return {OutcomeKind::Reset, "Connection reset by peer"};
  OutcomeKind kind = OutcomeKind::Other;
  // Cases that return have a fixed text; those that break only choose the kind and keep libcurl's
  // wording. A code not listed stays Other.
  switch (curlCode) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return {OutcomeKind::NameNotFound, "Host not found"};
    case CURLE_OPERATION_TIMEDOUT:
      return {OutcomeKind::TimedOut, "Connection timed out"};
    case CURLE_GOT_NOTHING:   // closed before any answer
    case CURLE_PARTIAL_FILE:  // closed in the middle of the body
      return {OutcomeKind::Reset, "Connection reset by peer"};
    case CURLE_URL_MALFORMAT:
      kind = OutcomeKind::BadUrl;
      break;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
      kind = OutcomeKind::MalformedAnswer;
      break;
    case CURLE_FILESIZE_EXCEEDED:
      kind = OutcomeKind::TooLarge;
      break;
    case CURLE_OUT_OF_MEMORY:
      kind = OutcomeKind::LocalShortage;
      break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
      kind = OutcomeKind::Tls;
      break;
    default:
      break;
  }
  std::string text = libraryText.empty() ? curl_easy_strerror(static_cast<CURLcode>(curlCode)) : libraryText;
  // one line only
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return {kind, TrimBlanks(text)};
}

std::optional<TransportError> ClassifyProxyError(int curlCode, long osErrno, const std::string& libraryText,
                                                 long connectCode, const std::string& proxy,
                                                 const std::string& target) {
  // An empty name falls back to the configured proxy.
  const auto named = [&proxy](const std::string& who) { return "Proxy " + (who.empty() ? proxy : who); };
  if (curlCode == CURLE_COULDNT_RESOLVE_PROXY) {
    // "Could not resolve proxy: NAME"
    const std::size_t colon = libraryText.rfind(": ");
    const std::string name = colon == std::string::npos ? std::string() : libraryText.substr(colon + 2);
    return TransportError{OutcomeKind::Proxy, named(name.empty() ? proxy : name) + " not found"};
  }
  if (curlCode == CURLE_COULDNT_CONNECT) {
    // libcurl names what it could not connect to: "Failed to connect to HOST port PORT ...".
    constexpr std::string_view kLead = "Failed to connect to ";
    std::string reached;
    if (libraryText.rfind(kLead, 0) == 0) {
      const std::size_t hostEnd = libraryText.find(" port ", kLead.size());
      if (hostEnd != std::string::npos) {
        // 6 is the length of " port ". "Failed to connect to cache.lan port 3128 after 5 ms" gives
        // "cache.lan:3128". When the digits run to the end of the text, portEnd is npos and substr
        // stops at the end. A text of another shape leaves `reached` empty.
        const std::size_t portBegin = hostEnd + 6;
        const std::size_t portEnd = libraryText.find_first_not_of("0123456789", portBegin);
        reached = libraryText.substr(kLead.size(), hostEnd - kLead.size()) + ":" +
                  libraryText.substr(portBegin, portEnd - portBegin);
      }
    }
    // The environment's no_proxy sent the link to its host directly.
    if (reached == target && proxy != target) return std::nullopt;
    // Only the errno mapping matters here: a refusal gets its own sentence, unreachable and timed
    // out add their text in brackets, and other kinds give no reason.
    const TransportError base = ClassifyTransportError(curlCode, osErrno, libraryText);
    if (base.Kind == OutcomeKind::Refused)
      return TransportError{OutcomeKind::Proxy, named(reached) + " refused the connection"};
    const bool why = base.Kind == OutcomeKind::Unreachable || base.Kind == OutcomeKind::TimedOut;
    return TransportError{OutcomeKind::Proxy,
                          named(reached) + " could not be reached" + (why ? " (" + base.Text + ")" : "")};
  }
  // Comes before the CURLE_PROXY test, so the proxy's status is reported in preference to
  // libcurl's text. 0 and 2xx fall through.
  if (connectCode >= 300)
    return TransportError{OutcomeKind::Proxy, named("") + " would not connect to " + target +
                                                  ": it answered " + std::to_string(connectCode) +
                                                  (connectCode == 407 ? " (credentials needed)" : "")};
  if (curlCode == CURLE_PROXY) return TransportError{OutcomeKind::Proxy, named("") + ": " + libraryText};
  return std::nullopt;
}

}  // namespace qm
