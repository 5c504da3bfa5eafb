// The flags that choose which rows a run checks and which answers count as fine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/Arguments.h"

namespace qm {
namespace {

BatchArguments Parsed(std::vector<std::string> flags) {
  flags.insert(flags.begin(), "p");
  return ParseBatchArguments(flags);
}

TEST(SelectionFlags, ShardByRowOrHost) {
  EXPECT_FALSE(Parsed({"--shard", "2/7"}).Scope.ShardByHost);
  EXPECT_FALSE(Parsed({"--shard-by", "row"}).Scope.ShardByHost);
  const BatchArguments host = Parsed({"--shard-by=host", "--shard", "2/7"});
  ASSERT_EQ(host.Error, "");
  EXPECT_TRUE(host.Scope.ShardByHost);
  EXPECT_EQ(host.Scope.ShardIndex, 2);
  EXPECT_EQ(host.Scope.ShardCount, 7);
  EXPECT_EQ(Parsed({"--shard-by", "Host"}).Error, "wrong shard rule 'Host' (row or host)");
  EXPECT_EQ(Parsed({"--shard-by", ""}).Error, "wrong shard rule '' (row or host)");
}

}  // namespace
}  // namespace qm
