#include "http/ClientUrl.h"

#include <curl/curl.h>

#include <memory>
#include <string_view>

#include "common/TextUtil.h"

namespace qm {
namespace {

bool IsTargetByteToEscape(unsigned char c) {
  // Blanks and control bytes would break the request line. "%" and bytes from 0x80 up pass
  // unchanged, so existing escapes are not escaped twice.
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

ClientUrl ToClientUrl(const std::string& url) {
  ClientUrl out;
  const Url parts = Url::Parse(url);
  out.Secure = EqualsNoCase(parts.Scheme, "https");
  // libcurl sends credentials for any user info, "user@" as "user:"; the request carries
  // an Authorization line only for a user name with a password.
  const std::size_t colon = parts.UserInfo.find(':');
  const bool credentials =
      colon != std::string_view::npos && colon != 0 && colon + 1 != parts.UserInfo.size();
  out.HasHost = !parts.Host.empty();

  out.Base.reserve(url.size() + 16);
  out.Base = out.Secure ? "https://" : "http://";
  if (credentials) {
    out.Base.append(parts.UserInfo);
    out.Base += '@';
  }
  out.Base.append(parts.HostAndPort());
  if (!parts.HasPort && EqualsNoCase(parts.Scheme, "ftp")) out.Base += ":21";
  out.Base += '/';
  if (parts.Target.empty() || parts.Target[0] != '/') out.Target = "/";
  out.Target += EscapeTarget(parts.Target);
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
