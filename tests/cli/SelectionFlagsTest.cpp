// The flags that choose which rows a run checks and which answers count as fine.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/BatchRun.h"
#include "engine/UrlFilter.h"

namespace qm {
namespace {

// Hands flag lists to the batch argument parser and checks the scope, the error text and the
// accepted statuses that come out, then carries accepted statuses on to the exit code and the
// verdict line. A refused flag shows up as text in Error, which is empty after a good parse, so
// the tests assert that before they rely on the other fields. Parsed works on its own copy of the
// flags and puts "p" ahead of them, so the first real flag is at index 1.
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
  // The rule is matched by case, and an empty value is refused like any other wrong word, not
  // taken as the default.
  EXPECT_EQ(Parsed({"--shard-by", "Host"}).Error, "wrong shard rule 'Host' (row or host)");
  EXPECT_EQ(Parsed({"--shard-by", ""}).Error, "wrong shard rule '' (row or host)");
}

TEST(SelectionFlags, IncludeAndExcludeRepeat) {
  // Repeats add up in the order given, even with another flag between them, and "c|d" stays one
  // pattern.
  const BatchArguments parsed = Parsed({"--include", "a", "--exclude=b", "--include", "c|d", "list.txt"});
  ASSERT_EQ(parsed.Error, "");
  EXPECT_EQ(parsed.Scope.Include, (std::vector<std::string>{"a", "c|d"}));
  EXPECT_EQ(parsed.Scope.Exclude, (std::vector<std::string>{"b"}));
  EXPECT_EQ(parsed.ListFile.value_or(""), "list.txt");
  EXPECT_EQ(Parsed({"--include", "("}).Error, "wrong --include '(': " + UrlFilter::PatternError("("));
  EXPECT_EQ(Parsed({"--exclude", "a{2"}).Error, "wrong --exclude 'a{2': " + UrlFilter::PatternError("a{2"));
  // Without this, the two checks above would also pass if PatternError gave no reason at all.
  EXPECT_NE(UrlFilter::PatternError("("), "");
}

// Codes and ranges; "error" is never accepted, and a list that is not one is refused.
TEST(SelectionFlags, AcceptCodesAndRanges) {
  // A blank after a comma is allowed, and 500..500 is a range of one code.
  const BatchArguments parsed = Parsed({"--accept", "200..299, 403,500..500"});
  ASSERT_EQ(parsed.Error, "");
  ASSERT_TRUE(parsed.Accept);
  for (const int status : {200, 250, 299, 403, 500}) EXPECT_TRUE(parsed.Accept->Accepts(status)) << status;
  // Mostly the neighbours of each bound: 199 and 300 around 200..299, 402 and 404 around 403, 501
  // above 500.
  for (const int status : {0, 199, 300, 301, 402, 404, 501})
    EXPECT_FALSE(parsed.Accept->Accepts(status)) << status;
  EXPECT_FALSE(parsed.Accept->Accepts(std::nullopt));  // no answer
  // No flag leaves Accept unset, whereas an empty list is an error.
  EXPECT_FALSE(Parsed({}).Accept);

  for (const char* wrong : {"", "200,", "2xx", "99", "1000", "299..200", "200...299", "200-299", "..299",
                            "0200", "200..", "error"}) {
    SCOPED_TRACE(wrong);
    EXPECT_EQ(Parsed({"--accept", wrong}).Error,
              std::string("wrong --accept '") + wrong + "': status codes and ranges, such as 200..299,403");
  }
}

// With --accept only its statuses make a completed run clean, in place of the 4xx, 5xx
// and "error" rule; a stopped or failed run keeps its code.
TEST(SelectionFlags, AcceptDecidesTheExitCodeOfACompletedRun) {
  std::string error;
  const auto accept = AcceptedStatuses::Parse("200..299,404", error);
  ASSERT_TRUE(accept);
  struct Case {
    RunEndKind Kind;
    std::vector<std::optional<std::int32_t>> Statuses;  // none: no answer
    int Code;
  };
  // A completed run without outcomes is clean, as nothing in it was refused; 301 fails here only
  // because the list lacks it.
  const std::vector<Case> cases = {
      {RunEndKind::Completed, {}, kExitClean},
      {RunEndKind::Completed, {200, 404}, kExitClean},
      {RunEndKind::Completed, {200, 301}, kExitFailedLinks},
      {RunEndKind::Completed, {500}, kExitFailedLinks},
      {RunEndKind::Completed, {std::nullopt}, kExitFailedLinks},
      {RunEndKind::Stopped, {200}, kExitStoppedBySignal},
      {RunEndKind::Failed, {200}, kExitRunFailed},
  };
  for (const Case& c : cases) {
    RunEnd end;
    end.Kind = c.Kind;
    std::string statuses;
    for (const auto status : c.Statuses) {
      end.Outcomes.push_back({status, 2, "l-" + StatusName(status)});
      statuses += StatusName(status) + " ";
    }
    SCOPED_TRACE(statuses);
    EXPECT_EQ(ExitCode(end, &*accept), c.Code);
  }
  // The second field is a count of links: 2 for 301 plus 1 without an answer gives 3, out of 5 + 2
  // + 1 = 8.
  EXPECT_EQ(accept->Verdict({{200, 5, "a"}, {301, 2, "b"}, {std::nullopt, 1, "c"}}),
            "not accepted: 3 of 8 (--accept 200..299,404)");
}

}  // namespace
}  // namespace qm
