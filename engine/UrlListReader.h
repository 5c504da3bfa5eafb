#pragma once
// Reads the URL list one line at a time: LF ends a line, a line's text stops at its
// first CR, byte 26 ends the file. Bytes are kept as they are, but a line's leading blanks
// (bytes 0..32) are dropped and no more than a bounded prefix of its text is held: a line
// of any length costs the same memory.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/FileError.h"

namespace qm {

// What the list's rules left unread, for the log: the run reads as they say, and the user
// learns where that was not what the list meant.
struct UnreadText {
  // Lines whose text went on after a CR that no LF followed, and those texts, each of them
  // a line a lone CR ended in its writer's eyes (the reader drops them).
  std::uint64_t LinesWithLoneCr = 0;
  std::uint64_t TextsAfterLoneCr = 0;
  // A byte 26 with text after it: its line (0 for none), then the bytes and the lines with
  // text after it (-1 when not known: standard input is not read on).
  std::int64_t EndByteLine = 0;
  std::int64_t BytesAfterEndByte = -1;
  std::int64_t LinesAfterEndByte = -1;
};

// The log lines for what was left unread: none, or one for the lone CRs and one for a
// byte 26, with their counts.
std::vector<std::string> UnreadTextNotes(const UnreadText& unread);

// How far the reader is through its list: the bytes it has taken lines from, and the
// file's size as last seen (-1 when not known: standard input; 0 before a list is open).
struct ListBytes {
  std::int64_t Read = 0;
  std::int64_t Total = -1;
};

class UrlListReader {
 public:
  // Keeps at most `keptBytes` (at least 1) of a line's text, leading blanks not counted;
  // the rest of the line is skipped as it is read. Reads `bufferBytes` at a time.
  explicit UrlListReader(std::size_t keptBytes, std::size_t bufferBytes = 64 * 1024);
  ~UrlListReader() { Close(); }
  UrlListReader(const UrlListReader&) = delete;
  UrlListReader& operator=(const UrlListReader&) = delete;

  // Opens without waiting (a FIFO would wait for a writer). Throws FileError naming the
  // path when the file cannot be opened or is no regular file.
  void Open(const std::string& path);
  // Reads standard input (a copy of its descriptor), called `name` in messages. A pipe or a
  // terminal is read as it comes; no check that the data stayed the same. While no data
  // comes, keepWaiting (when given) is asked every 100 ms: false ends the list there, a line
  // begun and not ended is dropped.
  void OpenStandardInput(const std::string& name, std::function<bool()> keepWaiting = {});
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Reads the next line into Line(); false at the end of the data or at a byte 26. A last
  // line without its LF is taken only at the real end of the file: throws FileError when
  // the file shrank below what was read, was written over where it was read or the path
  // names another file now (it was rewritten or replaced during the run), and on a read
  // error.
  bool ReadLine();
  // The last line read, without its end and its leading blanks, cut to keptBytes; valid
  // until the next ReadLine.
  std::string_view Line() const { return {line_.data(), line_.size()}; }
  // The last line's text without its blanks at both ends was longer than keptBytes - 1,
  // so Line() is no more than its first keptBytes bytes.
  bool LineTooLong() const { return lineTooLong_; }

  // Kept after Close, cleared by the next Open. The size comes from the reader's own looks
  // at the file: a list is never read twice for it.
  ListBytes Bytes() const {
    return {static_cast<std::int64_t>(offset_) - static_cast<std::int64_t>(bufferEnd_ - bufferPos_),
            standardInput_ ? -1 : static_cast<std::int64_t>(seen_.st_size)};
  }

  // The most bytes the reader has held at once for its buffer and a line.
  std::size_t MostBytesHeld() const { return mostHeld_; }

  // What was left unread so far; kept after Close, cleared by the next Open.
  const UnreadText& Unread() const { return unread_; }

 private:
  bool Fill();
  // Starts reading at the beginning of the open descriptor.
  void Reset();
  // Throws when the file is not what was being read any more.
  void CheckUnchanged();
  // Before each read after the first: throws when the file was rewritten in place.
  void CheckNotRewritten();
  [[noreturn]] void Throw(const std::string& reason);
  void Keep(char c);
  // Looks through the dropped rest of a line for text after a CR.
  void CountTextAfterCr(const char* p, const char* end);
  // At a byte 26 (the byte at bufferPos_): counts what follows it.
  void CountAfterEndByte();

  std::size_t keptBytes_;
  std::size_t bufferBytes_;
  int fd_ = -1;
  std::string path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  struct stat seen_ {};  // the file as it was when last looked at
  off_t offset_ = 0;     // bytes read from the file so far
  bool ended_ = false;
  bool standardInput_ = false;
  std::function<bool()> keepWaiting_;
  bool abandoned_ = false;  // keepWaiting_ said no
  std::vector<char> buffer_;
  std::size_t bufferPos_ = 0, bufferEnd_ = 0;
  std::vector<char> line_;  // its capacity, unlike a string's, is what was asked for
  bool lineTooLong_ = false;
  std::size_t mostHeld_ = 0;
  std::int64_t linesEnded_ = 0;  // LFs read
  bool afterCr_ = false;         // in the dropped rest of a line, a CR with no text after it yet
  bool textAfterCr_ = false;     // this line has text after a lone CR
  UnreadText unread_;
};

// The URL of the line the reader holds, as a run checks it: NormalizeUrlLine, or for a
// line over its limit the prefix read, trailing blanks included, so that its worker fails
// with "URL too long" as the whole line would. "" for a blank line.
std::string ReaderLineUrl(const UrlListReader& reader);

// Trims bytes 0..32 from both ends and lowers the ASCII capitals of the scheme (up to
// "://") and of the host and port (LowerSchemeAndHost).
std::string NormalizeUrlLine(std::string_view line);
// Lowers the ASCII capitals of the scheme and of the host and port, as Url reads them
// (user info before the last "@" keeps its case). Everything else stays as written.
std::string LowerSchemeAndHost(std::string url);

}  // namespace qm
