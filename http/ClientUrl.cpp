#include "http/ClientUrl.h"

#include <curl/curl.h>

#include <memory>
#include <string_view>

#include "common/TextUtil.h"

namespace qm {
namespace {

bool IsTargetByteToEscape(unsigned char c) {
  return c <= 0x20 || c == 0x7f;
}

std::string EscapeTarget(std::string_view target) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(target.size());
  for (char ch : target) {
    auto c = static_cast<unsigned char>(ch);
    if (IsTargetByteToEscape(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

std::string_view WithoutFragment(std::string_view url) {
  return url.substr(0, url.find('#'));
}

ClientUrl ToClientUrl(const std::string& url) {
  ClientUrl out;
  std::string_view rest = WithoutFragment(url);
  std::string scheme;
  if (std::size_t sep = rest.find("://"); sep != std::string_view::npos) {
    scheme = AsciiLower(rest.substr(0, sep));
    rest.remove_prefix(sep + 3);
  }
  out.Secure = scheme == "https";
  std::size_t end = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, end == std::string_view::npos ? rest.size() : end);
  std::string_view target = end == std::string_view::npos ? std::string_view() : rest.substr(end);

  std::size_t at = authority.rfind('@');
  std::string_view userInfo = at == std::string_view::npos ? std::string_view() : authority.substr(0, at + 1);
  // libcurl sends credentials for any user info, "user@" as "user:"; the request carries
  // an Authorization line only for a user name with a password.
  if (const std::size_t colon = userInfo.find(':');
      colon == std::string_view::npos || colon == 0 || colon + 2 == userInfo.size())
    userInfo = {};
  std::string hostPort(at == std::string_view::npos ? authority : authority.substr(at + 1));
  bool hasPort = false;
  if (!hostPort.empty() && hostPort[0] == '[') {
    std::size_t close = hostPort.find(']');
    hasPort = close != std::string::npos && hostPort.find(':', close) != std::string::npos;
  } else {
    hasPort = hostPort.find(':') != std::string::npos;
  }
  out.HasHost = !hostPort.empty() && hostPort[0] != ':';
  if (scheme == "ftp" && !hasPort) hostPort += ":21";

  out.Base.reserve(url.size() + 16);
  out.Base = out.Secure ? "https://" : "http://";
  out.Base.append(userInfo);
  out.Base += hostPort;
  out.Base += '/';
  if (target.empty() || target[0] != '/') out.Target = "/";
  out.Target += EscapeTarget(target);
  return out;
}

BaseParts ReadBase(const ClientUrl& url) {
  BaseParts parts;
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.Base.c_str(), 0) != CURLUE_OK) return parts;
  const auto get = [&](CURLUPart part, unsigned flags, std::string& out) {
    char* value = nullptr;
    const CURLUcode rc = curl_url_get(parsed.get(), part, &value, flags);
    if (rc == CURLUE_OK) out = value;
    curl_free(value);
    return rc;
  };
  std::string written;
  if (get(CURLUPART_HOST, 0, parts.Host) != CURLUE_OK ||
      get(CURLUPART_PORT, CURLU_DEFAULT_PORT, parts.Port) != CURLUE_OK)
    return {};
  parts.SchemesOwnPort = get(CURLUPART_PORT, CURLU_NO_DEFAULT_PORT, written) == CURLUE_NO_PORT;
  get(CURLUPART_USER, CURLU_URLDECODE, parts.User);
  return parts;
}

}  // namespace qm
