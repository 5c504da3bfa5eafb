// The URL splitter against the pattern it stands for, evaluated by std::regex, and
// against the URL form handed to the HTTP client (the path in dumps is the path sent, both
// without the fragment); the URL's parts against the text they were read from.
#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "common/TextUtil.h"
#include "http/ClientUrl.h"
#include "http/HttpRequests.h"
#include "http/Url.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// Non-empty pieces between colons.
std::vector<std::string> ColonPieces(const std::string& s) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : s + ':') {
    if (c != ':') {
      piece += c;
    } else if (!piece.empty()) {
      pieces.push_back(piece);
      piece.clear();
    }
  }
  return pieces;
}

bool HasTargetByteToEscape(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return true;
  return false;
}

void CheckSplitUrl(const std::string& url) {
  const qm::SplitUrlResult r = qm::SplitUrl(url);
  if (r.Success) {
    QM_FUZZ_CHECK(!r.Host.empty() && !r.Path.empty() && r.Path[0] == '/' && !r.Port.empty());
  }
  // libstdc++'s regex recurses per byte: keep the reference to short inputs.
  if (url.size() > 200) return;
  static const std::regex pattern("^htt(p|ps)://([\\s\\S]+?)/([\\s\\S]*)$");
  const std::string trimmed = qm::TrimBlanks(url);
  std::smatch m;
  const bool matched = std::regex_match(trimmed, m, pattern);
  QM_FUZZ_CHECK(r.Success == matched);
  if (!matched) return;
  const bool secure = m[1] == "ps";
  QM_FUZZ_CHECK(r.Secure == secure);
  QM_FUZZ_CHECK(r.Path == "/" + m[3].str());
  const std::vector<std::string> pieces = ColonPieces(m[2].str());
  if (pieces.size() == 2) {
    QM_FUZZ_CHECK(r.Host == pieces[0] && r.Port == pieces[1]);
  } else {
    QM_FUZZ_CHECK(r.Host == m[2].str() && r.Port == (secure ? "443" : "80"));
  }
}

// The parts put together again give the text; none holds a byte that ends it.
void CheckUrl(const std::string& text) {
  const qm::Url u = qm::Url::Parse(text);
  std::string joined;
  if (u.HasScheme) joined.append(u.Scheme).append("://");
  const std::size_t authority = joined.size();
  if (u.HasUserInfo) joined.append(u.UserInfo).append("@");
  joined.append(u.Host);
  if (u.HasPort) joined.append(":").append(u.Port);
  QM_FUZZ_CHECK(joined.substr(authority) == u.Authority &&
                u.HostAndPort() == joined.substr(authority + (u.HasUserInfo ? u.UserInfo.size() + 1 : 0)));
  joined.append(u.Target);
  if (u.HasFragment) joined.append("#").append(u.Fragment);
  QM_FUZZ_CHECK(joined == text);
  QM_FUZZ_CHECK(u.Scheme.find_first_of("/?#") == std::string_view::npos);
  QM_FUZZ_CHECK(u.Authority.find_first_of("/?#") == std::string_view::npos);
  QM_FUZZ_CHECK(u.HostAndPort().find('@') == std::string_view::npos);
  QM_FUZZ_CHECK(u.Target.empty() || u.Target[0] == '/' || u.Target[0] == '?');
  QM_FUZZ_CHECK(u.Target.find('#') == std::string_view::npos);
  const std::size_t sep = text.find("://");
  QM_FUZZ_CHECK(u.HasScheme == (sep != std::string::npos && sep < text.find_first_of("/?#")));
}

void CheckClientUrl(const std::string& url) {
  const qm::ClientUrl c = qm::ToClientUrl(url);
  // Nothing from the first "#" on is ever sent.
  const std::string sent(qm::WithoutFragment(url));
  // A scheme is what stands before a "://" ahead of the first "/" or "?".
  std::size_t sep = sent.find("://");
  if (sep != std::string::npos && sep > sent.find_first_of("/?")) sep = std::string::npos;
  const std::string scheme = sep == std::string::npos ? "" : qm::AsciiLower(sent.substr(0, sep));
  QM_FUZZ_CHECK(c.Secure == (scheme == "https"));
  QM_FUZZ_CHECK(c.Base.rfind(c.Secure ? "https://" : "http://", 0) == 0);
  QM_FUZZ_CHECK(c.Base.back() == '/');
  QM_FUZZ_CHECK(!c.HasHost || c.Base.size() > 8);
  QM_FUZZ_CHECK(!c.Target.empty() && c.Target[0] == '/');
  QM_FUZZ_CHECK(!HasTargetByteToEscape(c.Target));
  QM_FUZZ_CHECK(c.Target.find('#') == std::string::npos && c.Base.find('#') == std::string::npos);

  // A list line as the run hands it over: the dump's path is the path on the wire.
  const qm::SplitUrlResult r = qm::SplitUrl(sent);
  if (r.Success && !HasTargetByteToEscape(sent)) {
    const std::string authority = sent.substr(sep + 3, sent.find('/', sep + 3) - sep - 3);
    if (!authority.empty() && authority.find_first_of("?#") == std::string::npos)
      QM_FUZZ_CHECK(c.Target == r.Path);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);
  CheckSplitUrl(url);
  CheckUrl(url);
  CheckClientUrl(url);
  return 0;
}
