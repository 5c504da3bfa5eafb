#pragma once
// A URL taken apart as it is written: the one reading of its structure that the list's
// lowering, the client's URL and the request dump share.
#include <string_view>

namespace qm {

// A URL up to its fragment: what follows the first "#" only means something to the one
// who reads the page, and is never sent.
std::string_view WithoutFragment(std::string_view url);

// The parts of a URL, each a view into the text it was parsed from (which must outlive
// it), unchanged: no letter case, escape or default is applied. An absent part is empty;
// the Has flags tell an empty part from none.
//
//   [scheme "://"] [user info "@"] host [":" port] [target] ["#" fragment]
//
// The fragment is all after the first "#". The scheme is what stands before a "://" that
// comes before any "/", "?" or "#"; without one the authority starts the text, so a "://"
// in a path or query starts nothing. The authority runs to the first "/", "?" or "#"; its
// last "@" ends the user info. The port follows the host's first ":" (after the "]" of a
// bracketed host). The target is the path and query: from the authority's end to the
// fragment.
struct Url {
  std::string_view Scheme;
  std::string_view Authority;  // user info, host and port as written
  std::string_view UserInfo;   // without its "@"
  std::string_view Host;       // a bracketed host keeps its brackets
  std::string_view Port;       // without its ":"
  std::string_view Target;
  std::string_view Fragment;  // without its "#"
  bool HasScheme = false;
  bool HasUserInfo = false;
  bool HasPort = false;
  bool HasFragment = false;

  static Url Parse(std::string_view text);
  // Host and port as written, the ":" between them included.
  std::string_view HostAndPort() const;
};

}  // namespace qm
