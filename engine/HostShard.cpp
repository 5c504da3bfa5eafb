/*
 * Hashes a host's bytes into a shard number; HostShard does not fold case, UrlHost does.
 */
#include "engine/HostShard.h"

#include "common/TextUtil.h"
#include "http/Url.h"

namespace qm {

std::string UrlHost(std::string_view url) {
  return AsciiLower(Url::Parse(url).Host);
}

std::uint64_t Fnv1a64(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) {
    // Without the cast, a negative char would sign-extend into the high bits.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

std::int32_t HostShard(std::string_view host, std::int32_t count) {
  // Needs count above 0; hash 10 with count 4 gives 3.
  return static_cast<std::int32_t>(Fnv1a64(host) % static_cast<std::uint64_t>(count)) + 1;
}

}  // namespace qm
