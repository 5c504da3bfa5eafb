#include "ui/ResultStore.h"

#include <algorithm>
#include <limits>

namespace qm {

namespace {

void PutLength(std::string& out, std::size_t n) {
  while (n >= 0x80) {
    out += static_cast<char>((n & 0x7F) | 0x80);
    n >>= 7;
  }
  out += static_cast<char>(n);
}

std::size_t TakeLength(const char*& p) {
  std::size_t n = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*p++);
    n |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return n;
  }
}

std::string_view TakeText(const char*& p) {
  const std::size_t n = TakeLength(p);
  const std::string_view text(p, n);
  p += n;
  return text;
}

}  // namespace

void ResultStore::Add(const LinkRecord& record, const std::string& resultFile) {
  Row row{};
  const LinkOutcome& o = record.Outcome;
  row.ElapsedMs = static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(o.Elapsed.count(), 0, std::numeric_limits<std::uint32_t>::max()));
  row.Outcome = OutcomeIndex(o, resultFile);
  row.Reason = ReasonIndex(o.Text);

  std::size_t shared = 0;
  if (rows_.size() % kBlockRows != 0) {
    const std::size_t most = std::min(lastUrl_.size(), record.Url.size());
    while (shared < most && lastUrl_[shared] == record.Url[shared]) ++shared;
  }
  const bool inlineReason = row.Reason == kInlineReason;
  const std::size_t tail = record.Url.size() - shared;
  // Four lengths of at most 10 bytes each.
  std::string& chunk = ChunkFor(40 + tail + o.Location.size() + (inlineReason ? o.Text.size() : 0), row);
  PutLength(chunk, shared);
  PutLength(chunk, tail);
  chunk.append(record.Url, shared);
  PutLength(chunk, o.Location.size());
  chunk += o.Location;
  if (inlineReason) {
    PutLength(chunk, o.Text.size());
    chunk += o.Text;
  }
  rows_.push_back(row);
  lastUrl_ = record.Url;
}

std::string& ResultStore::ChunkFor(std::size_t bytes, Row& row) {
  if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < bytes)
    chunks_.emplace_back().reserve(std::max(kChunkBytes, bytes));
  std::string& chunk = chunks_.back();
  row.Chunk = static_cast<std::uint32_t>(chunks_.size() - 1);
  row.Offset = static_cast<std::uint32_t>(chunk.size());
  return chunk;
}

std::uint32_t ResultStore::OutcomeIndex(const LinkOutcome& outcome, const std::string& resultFile) {
  // Most links have the outcome of the link before.
  if (!outcomes_.empty()) {
    const Outcome& last = outcomes_[lastOutcome_];
    if (last.Kind == outcome.Kind && last.StatusCode == outcome.StatusCode && last.ResultFile == resultFile)
      return lastOutcome_;
  }
  const auto key = std::make_tuple(
      static_cast<int>(outcome.Kind),
      outcome.StatusCode ? std::int64_t{*outcome.StatusCode} : std::int64_t{-1} << 40, resultFile);
  const auto [at, added] = outcomeIndex_.try_emplace(key, static_cast<std::uint32_t>(outcomes_.size()));
  if (added) outcomes_.push_back(Outcome{outcome.Kind, outcome.StatusCode, resultFile});
  lastOutcome_ = at->second;
  return lastOutcome_;
}

std::uint32_t ResultStore::ReasonIndex(const std::string& reason) {
  if (!reasons_.empty() && reasons_[lastReason_] == reason) return lastReason_;
  if (const auto at = reasonIndex_.find(reason); at != reasonIndex_.end()) return lastReason_ = at->second;
  if (reasons_.size() >= kMaxReasons) return kInlineReason;
  const auto index = static_cast<std::uint32_t>(reasons_.size());
  reasons_.push_back(reason);
  reasonIndex_.emplace(reason, index);
  return lastReason_ = index;
}

ResultStore::Piece ResultStore::ReadPiece(std::size_t row) const {
  const Row& r = rows_[row];
  const char* p = chunks_[r.Chunk].data() + r.Offset;
  Piece piece;
  piece.Shared = TakeLength(p);
  piece.Tail = TakeText(p);
  piece.Location = TakeText(p);
  if (r.Reason == kInlineReason) piece.Reason = TakeText(p);
  return piece;
}

std::string ResultStore::Url(std::size_t row) const {
  std::string url;
  for (std::size_t at = row - row % kBlockRows; at <= row; ++at) {
    const Piece piece = ReadPiece(at);
    url.resize(piece.Shared);
    url += piece.Tail;
  }
  return url;
}

std::string_view ResultStore::Reason(std::size_t row) const {
  const std::uint32_t reason = rows_[row].Reason;
  if (reason != kInlineReason) return reasons_[reason];
  return ReadPiece(row).Reason;
}

std::string_view ResultStore::Location(std::size_t row) const {
  return ReadPiece(row).Location;
}

std::size_t ResultStore::BytesUsed() const {
  std::size_t bytes = rows_.size() * sizeof(Row);
  for (const std::string& chunk : chunks_) bytes += chunk.capacity();
  for (const std::string& reason : reasons_) bytes += reason.capacity() * 2;
  return bytes;
}

}  // namespace qm
