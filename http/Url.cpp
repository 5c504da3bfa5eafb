#include "http/Url.h"

namespace qm {

std::string_view WithoutFragment(std::string_view url) {
  return url.substr(0, url.find('#'));
}

Url Url::Parse(std::string_view text) {
  Url url;
  std::string_view rest = WithoutFragment(text);
  if (rest.size() < text.size()) {
    url.HasFragment = true;
    url.Fragment = text.substr(rest.size() + 1);
  }
  // A "://" after the first "/" or "?" belongs to the path or query ("h/go?to=http://x"),
  // so only the first "/" can begin the one that ends a scheme.
  std::size_t end = rest.find_first_of("/?");
  if (end != std::string_view::npos && end > 0 && rest[end - 1] == ':' && rest.substr(end, 2) == "//") {
    url.HasScheme = true;
    url.Scheme = rest.substr(0, end - 1);
    rest.remove_prefix(end + 2);
    end = rest.find_first_of("/?");
  }
  url.Authority = rest.substr(0, end);
  url.Target = rest.substr(url.Authority.size());

  std::string_view hostPort = url.Authority;
  if (const std::size_t at = hostPort.rfind('@'); at != std::string_view::npos) {
    url.HasUserInfo = true;
    url.UserInfo = hostPort.substr(0, at);
    hostPort.remove_prefix(at + 1);
  }
  std::size_t colon = std::string_view::npos;
  if (!hostPort.empty() && hostPort[0] == '[') {
    // An IPv6 address holds colons of its own: a port can only follow its "]".
    if (const std::size_t close = hostPort.find(']'); close != std::string_view::npos)
      colon = hostPort.find(':', close);
  } else {
    colon = hostPort.find(':');
  }
  url.Host = hostPort.substr(0, colon);
  if (colon != std::string_view::npos) {
    url.HasPort = true;
    url.Port = hostPort.substr(colon + 1);
  }
  return url;
}

std::string_view Url::HostAndPort() const {
  return HasPort ? std::string_view(Host.data(), Host.size() + 1 + Port.size()) : Host;
}

}  // namespace qm
