#pragma once
// How a run asks beside each request's own lines: who it says it is, the user's own header
// lines, the proxy it goes through and which certificates it trusts. The defaults are the
// program's own rules, and leave every request as it always was.
#include <optional>
#include <string>
#include <vector>

namespace qm {

enum class ProxyMode {
  None,         // connect to every host directly; the environment's proxies are ignored
  Environment,  // http_proxy, https_proxy, all_proxy and no_proxy, as libcurl reads them
  Given,        // every link through ProxyUrl
};

struct ExchangeOptions {
  // The User-Agent text; none: the program's own; "": no User-Agent line at all.
  std::optional<std::string> UserAgent;
  // "Name: value" lines of the user's own (HeaderLineError has passed them), sent after
  // the program's lines in this order and never filtered.
  std::vector<std::string> Headers;
  ProxyMode Proxy = ProxyMode::None;
  std::string ProxyUrl;  // Given: "http://[user:password@]host[:port]" or "socks5h://..."
  // PEM certificates trusted beside the system's; "": the system's alone.
  std::string CaFile;
  bool Insecure = false;  // certificates and host names are not checked at all
};

// Why a header line of the user's cannot be sent, or "" when it can: one that has a line
// break, no name before its colon, or a name the program's own lines or the request's
// framing own (Host, Content-Length, Transfer-Encoding, Connection, Expect, ...).
std::string HeaderLineError(const std::string& line);

// Why a proxy URL cannot be used, or "" when it can: http:// and socks5h:// with a host.
std::string ProxyUrlError(const std::string& url);

// "host:port" of a proxy URL (libcurl's port 1080 when none is written), without any user
// or password: the one name of a proxy that texts show.
std::string ProxyHostAndPort(const std::string& url);

// A header whose value is a secret: Authorization, Proxy-Authorization, Cookie, and any
// name holding "token", "key", "secret" or "auth" (letter case ignored).
bool IsSecretHeaderName(const std::string& name);
// The line with a secret value replaced by "********"; any other line unchanged.
std::string MaskedHeaderLine(const std::string& line);

}  // namespace qm
