#include "engine/HostShard.h"

#include "common/TextUtil.h"

namespace qm {

std::string UrlHost(std::string_view url) {
  url = url.substr(0, url.find('#'));
  if (const std::size_t sep = url.find("://"); sep != std::string_view::npos) url.remove_prefix(sep + 3);
  std::string_view authority = url.substr(0, url.find_first_of("/?"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  std::size_t end = authority.find(':');
  if (!authority.empty() && authority[0] == '[') {
    const std::size_t close = authority.find(']');
    end = close == std::string_view::npos ? std::string_view::npos : close + 1;
  }
  return AsciiLower(authority.substr(0, end));
}

std::uint64_t Fnv1a64(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

std::int32_t HostShard(std::string_view host, std::int32_t count) {
  return static_cast<std::int32_t>(Fnv1a64(host) % static_cast<std::uint64_t>(count)) + 1;
}

}  // namespace qm
