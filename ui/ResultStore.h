#pragma once
// Every link recorded in this session's runs, stored compactly for the results table: a
// million links cost about 30 MB. Each URL is kept as the part that differs from the URL
// before it (a full one every 16 rows), in chunks of 1 MiB that never move; outcome kinds,
// statuses, result files and reason texts, which few links differ in, are kept once each.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/LinkRecord.h"

namespace qm {

class ResultStore {
 public:
  void Add(const LinkRecord& record, const std::string& resultFile);
  std::size_t Size() const { return rows_.size(); }

  std::string Url(std::size_t row) const;
  OutcomeKind Kind(std::size_t row) const { return outcome(row).Kind; }
  std::optional<std::int32_t> StatusCode(std::size_t row) const { return outcome(row).StatusCode; }
  const std::string& ResultFile(std::size_t row) const { return outcome(row).ResultFile; }
  std::string_view Reason(std::size_t row) const;
  std::string_view Location(std::size_t row) const;
  std::uint32_t ElapsedMs(std::size_t row) const { return rows_[row].ElapsedMs; }

  // What the rows and their texts hold in memory now, for the figures.
  std::size_t BytesUsed() const;

 private:
  // 20 bytes a link, beside its piece of text.
  struct Row {
    std::uint32_t Chunk;
    std::uint32_t Offset;     // of its piece: the URL's new part, the redirect target, the reason
    std::uint32_t ElapsedMs;  // saturated
    std::uint32_t Outcome;    // into outcomes_
    std::uint32_t Reason;     // into reasons_, or kInlineReason: in the piece
  };
  struct Outcome {
    OutcomeKind Kind;
    std::optional<std::int32_t> StatusCode;
    std::string ResultFile;
  };
  struct Piece {
    std::size_t Shared = 0;  // bytes taken from the URL before
    std::string_view Tail, Location, Reason;
  };
  static constexpr std::uint32_t kInlineReason = 0xFFFFFFFFu;
  static constexpr std::size_t kBlockRows = 16;
  static constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
  // Reason texts that name a host or a detail may differ for every link: past this many
  // distinct ones, each goes into its link's piece instead.
  static constexpr std::size_t kMaxReasons = 4096;

  const Outcome& outcome(std::size_t row) const { return outcomes_[rows_[row].Outcome]; }
  Piece ReadPiece(std::size_t row) const;
  std::uint32_t OutcomeIndex(const LinkOutcome& outcome, const std::string& resultFile);
  std::uint32_t ReasonIndex(const std::string& reason);
  // The chunk that row's piece of at most `bytes` goes to, its place set in row.
  std::string& ChunkFor(std::size_t bytes, Row& row);

  std::deque<Row> rows_;  // grows in blocks: no copy of the whole at a doubling
  std::vector<std::string> chunks_;
  std::vector<Outcome> outcomes_;
  std::map<std::tuple<int, std::int64_t, std::string>, std::uint32_t> outcomeIndex_;
  std::vector<std::string> reasons_;
  std::unordered_map<std::string, std::uint32_t> reasonIndex_;
  std::string lastUrl_;
  std::uint32_t lastOutcome_ = 0, lastReason_ = 0;
};

}  // namespace qm
