#include "http/ExchangeOptions.h"

#include <array>
#include <charconv>
#include <string_view>

#include "common/TextUtil.h"
#include "http/Url.h"

namespace qm {
namespace {

// RFC 9110's token characters: what a field name is made of.
bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

std::string HeaderLineError(const std::string& line) {
  if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    return "a header line must not hold a line break";
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos) return "a header line is 'Name: value'";
  const std::string_view name = std::string_view(line).substr(0, colon);
  if (name.empty()) return "a header line needs a name before its ':'";
  for (char c : name)
    if (!IsTokenChar(c)) return "'" + std::string(name) + "' is no header name";
  // The request's framing, and the connection the client keeps, are the client's.
  static constexpr std::array<std::string_view, 10> kFraming = {
      "Host", "Content-Length", "Transfer-Encoding", "Connection",      "Keep-Alive", "Expect",
      "TE",   "Trailer",        "Upgrade",           "Proxy-Connection"};
  for (std::string_view owned : kFraming)
    if (EqualsNoCase(name, owned)) return "the client writes " + std::string(owned) + " itself";
  if (EqualsNoCase(name, "User-Agent")) return "the User-Agent is set with --user-agent";
  if (EqualsNoCase(name, "Range")) return "the Range line is the byte cap's (--max-bytes)";
  return {};
}

std::string ProxyUrlError(const std::string& url) {
  const Url parts = Url::Parse(url);
  const std::string scheme = AsciiLower(parts.Scheme);
  if (!parts.HasScheme || (scheme != "http" && scheme != "socks5h"))
    return "a proxy is http://HOST[:PORT] or socks5h://HOST[:PORT]";
  if (parts.Host.empty()) return "the proxy URL names no host";
  if (parts.HasPort) {
    int port = 0;
    const char* end = parts.Port.data() + parts.Port.size();
    const auto [stop, error] = std::from_chars(parts.Port.data(), end, port);
    if (error != std::errc() || stop != end || port < 1 || port > 65535)
      return "the proxy's port is 1 to 65535";
  }
  if (!parts.Target.empty() && parts.Target != "/") return "a proxy URL has no path";
  return {};
}

std::string ProxyHostAndPort(const std::string& url) {
  const Url parts = Url::Parse(url);
  // libcurl's port for a proxy whose URL names none, whatever its scheme.
  return std::string(parts.Host) + ":" + (parts.HasPort ? std::string(parts.Port) : "1080");
}

bool IsSecretHeaderName(const std::string& name) {
  const std::string lower = AsciiLower(TrimBlanks(name));
  if (lower == "authorization" || lower == "proxy-authorization" || lower == "cookie") return true;
  for (const char* part : {"token", "key", "secret", "auth"})
    if (lower.find(part) != std::string::npos) return true;
  return false;
}

std::string MaskedHeaderLine(const std::string& line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos || !IsSecretHeaderName(line.substr(0, colon))) return line;
  return line.substr(0, colon) + ": ********";
}

}  // namespace qm
