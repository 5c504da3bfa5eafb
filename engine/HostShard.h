#pragma once
// Which shard a URL goes to when the shards are by host: every URL of one host goes to the
// same shard, on every machine and in every version, so per-host limits hold across shards.
#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

// The host a URL connects to as the client reads it (Url), ASCII letters lowered; an IPv6
// literal keeps its brackets. "" when there is none.
std::string UrlHost(std::string_view url);

// FNV-1a, 64 bits, of the bytes: fixed by its definition, unlike std::hash.
std::uint64_t Fnv1a64(std::string_view bytes);

// The shard (1..count) of a URL with this host: FNV-1a 64 of the host's bytes, modulo
// count, plus 1.
std::int32_t HostShard(std::string_view host, std::int32_t count);

}  // namespace qm
