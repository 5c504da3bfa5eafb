#include "ui/ResultStore.h"

#include <gtest/gtest.h>

namespace qm::test {
namespace {

LinkRecord Record(std::string url, LinkOutcome outcome) {
  LinkRecord r;
  r.Url = std::move(url);
  r.Outcome = std::move(outcome);
  return r;
}

// Every URL comes back whole whatever it shares with the one before, across the rows where
// a full one is kept, and beside long pieces that need a chunk of their own.
TEST(ResultStoreTest, GivesBackEveryFieldOfEveryRow) {
  std::vector<std::string> urls;
  for (int i = 0; i < 40; ++i) urls.push_back("http://a.example/page?i=" + std::to_string(i * 7));
  urls.push_back("http://a.example/");  // shorter than the one before and its prefix
  urls.push_back("http://a.example/");  // the same again
  urls.push_back("");
  urls.push_back("https://b.example/" + std::string(3 << 20, 'x'));  // over a chunk
  urls.push_back("http://a.example/page?i=1");
  ResultStore store;
  for (std::size_t i = 0; i < urls.size(); ++i) {
    const auto ms = std::chrono::milliseconds(i == 3 ? std::int64_t{1} << 40 : static_cast<std::int64_t>(i));
    store.Add(Record(urls[i], i % 3 == 0 ? LinkOutcome::Answer(301, "Moved", urls[i] + "/to", ms)
                              : i % 3 == 1
                                  ? LinkOutcome::Answer(404, "Not Found", "", ms)
                                  : LinkOutcome::Failure({OutcomeKind::Refused, "Connection refused"}, ms)),
              i % 3 == 2 ? "list-error.txt" : "list-" + std::to_string(i % 3 ? 404 : 301) + ".txt");
  }
  ASSERT_EQ(store.Size(), urls.size());
  for (std::size_t i = 0; i < urls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(store.Url(i), urls[i]);
    EXPECT_EQ(store.ElapsedMs(i), i == 3 ? 0xFFFFFFFFu : i);
    switch (i % 3) {
      case 0:
        EXPECT_EQ(store.StatusCode(i), 301);
        EXPECT_EQ(store.Reason(i), "Moved");
        EXPECT_EQ(store.Location(i), urls[i] + "/to");
        EXPECT_EQ(store.ResultFile(i), "list-301.txt");
        break;
      case 1:
        EXPECT_EQ(store.StatusCode(i), 404);
        EXPECT_EQ(store.Location(i), "");
        EXPECT_EQ(store.ResultFile(i), "list-404.txt");
        break;
      default:
        EXPECT_EQ(store.StatusCode(i), std::nullopt);
        EXPECT_EQ(store.Kind(i), OutcomeKind::Refused);
        EXPECT_EQ(store.Reason(i), "Connection refused");
        EXPECT_EQ(store.ResultFile(i), "list-error.txt");
    }
  }
}

// Reasons that differ for every link are kept with their link, past the shared ones, and
// a million links of a list stay well inside their bound.
TEST(ResultStoreTest, ManyReasonsAndLinksStayCompact) {
  ResultStore store;
  const std::size_t count = 200000;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string url = "http://127.0.0.1:8080/small.txt?i=" + std::to_string(i);
    store.Add(Record(url, LinkOutcome::Failure({OutcomeKind::Tls, "certificate of host " + std::to_string(i)},
                                               std::chrono::milliseconds(5))),
              "list-error.txt");
  }
  for (std::size_t i : {std::size_t{0}, std::size_t{4095}, std::size_t{4096}, count - 1}) {
    EXPECT_EQ(store.Reason(i), "certificate of host " + std::to_string(i));
    EXPECT_EQ(store.Url(i), "http://127.0.0.1:8080/small.txt?i=" + std::to_string(i));
  }
  // Rows of 20 bytes, a few bytes of URL each, and the texts that differ.
  EXPECT_LT(store.BytesUsed(), count * 60);
}

}  // namespace
}  // namespace qm::test
