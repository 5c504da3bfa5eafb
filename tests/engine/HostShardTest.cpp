// Which shard a URL goes to by its host: the host as the client reads it, and a hash that
// no machine or version changes.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "engine/HostShard.h"

namespace qm {
namespace {

TEST(HostShard, HostAsTheClientReadsIt) {
  const std::map<std::string, std::string> cases = {
      {"http://example.org/a", "example.org"},
      {"HTTPS://Example.ORG:8443/A?b", "example.org"},
      {"http://user:Pass@example.org:80/x", "example.org"},
      {"http://a@b@example.org/", "example.org"},
      {"http://example.org?q=1", "example.org"},
      {"http://example.org#top", "example.org"},
      {"example.org/no-scheme", "example.org"},
      {"ftp://files.example.org", "files.example.org"},
      {"http://[::1]:8080/x", "[::1]"},
      {"http://[2001:DB8::1]/", "[2001:db8::1]"},
      {"http://b\xC3\x9C"
       "cher.test/",
       "b\xC3\x9C"
       "cher.test"},  // only ASCII letters lowered
      {"http://", ""},
      {"http://:8080/x", ""},
      {"/just/a/path", ""},
  };
  for (const auto& [url, host] : cases) EXPECT_EQ(UrlHost(url), host) << url;
}

// The published FNV-1a 64 test values: a shard is the same on every machine and version.
TEST(HostShard, HashIsFnv1a64) {
  EXPECT_EQ(Fnv1a64(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(Fnv1a64("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(Fnv1a64("foobar"), 0x85944171f73967e8ull);
  EXPECT_EQ(HostShard("foobar", 7), static_cast<std::int32_t>(0x85944171f73967e8ull % 7) + 1);
}

TEST(HostShard, EveryShardInRangeAndUsed) {
  std::set<std::int32_t> used;
  for (int i = 0; i < 200; ++i) {
    const std::int32_t shard = HostShard("host" + std::to_string(i) + ".test", 7);
    EXPECT_GE(shard, 1);
    EXPECT_LE(shard, 7);
    used.insert(shard);
  }
  EXPECT_EQ(used.size(), 7u);
  EXPECT_EQ(HostShard("any.test", 1), 1);
}

}  // namespace
}  // namespace qm
