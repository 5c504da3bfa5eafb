#pragma once
// The URL as handed to libcurl.
#include <string>

#include "http/Url.h"

namespace qm {

// How a URL is handed to libcurl: only http and https are spoken (any other scheme is
// plain HTTP, ftp on port 21), and the request target travels as written up to the
// fragment.
struct ClientUrl {
  std::string Base;    // scheme://authority/, user info only when it holds a name and a password
  std::string Target;  // from the first "/" after the authority up to any "#", or "/"
  bool Secure = false;
  bool HasHost = false;  // false: nothing to connect to ("http://", "http://:8080/x")
};
ClientUrl ToClientUrl(const std::string& url);

// A ClientUrl's base as libcurl itself reads it (all empty when it cannot).
struct BaseParts {
  std::string Host;
  std::string Port;             // the scheme's own when none is written
  bool SchemesOwnPort = false;  // which libcurl then leaves out of its Host line
  std::string User;             // percent-decoded, as libcurl sends it
};
BaseParts ReadBase(const ClientUrl& url);

}  // namespace qm
