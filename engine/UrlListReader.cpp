#include "engine/UrlListReader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/TextUtil.h"
#include "http/Url.h"

namespace qm {

namespace {

constexpr char kEndOfFileByte = 26;

// "1,000": counts the user reads in the log.
std::string Grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

}  // namespace

std::vector<std::string> UnreadTextNotes(const UnreadText& unread) {
  std::vector<std::string> notes;
  if (unread.TextsAfterLoneCr > 0) {
    const std::uint64_t dropped = unread.TextsAfterLoneCr;
    notes.push_back("Lines of the list end in CR alone, which does not end a line: " +
                    Grouped(unread.LinesWithLoneCr + dropped) + " lines were read as " +
                    Grouped(unread.LinesWithLoneCr) + ", and the " + Grouped(dropped) +
                    (dropped == 1 ? " that follows a lone CR was" : " that follow a lone CR were") +
                    " not checked");
  }
  if (unread.EndByteLine > 0) {
    std::string note = "A byte 26 (Ctrl-Z) in line " +
                       Grouped(static_cast<std::uint64_t>(unread.EndByteLine)) + " ends the list: ";
    if (unread.LinesAfterEndByte < 0) {
      note += "what follows it was not read";
    } else {
      const auto lines = static_cast<std::uint64_t>(unread.LinesAfterEndByte);
      note += "the " + Grouped(lines) + (lines == 1 ? " line" : " lines") + " with text after it (" +
              Grouped(static_cast<std::uint64_t>(unread.BytesAfterEndByte)) + " bytes) " +
              (lines == 1 ? "was" : "were") + " not read";
    }
    notes.push_back(note);
  }
  return notes;
}

UrlListReader::UrlListReader(std::size_t keptBytes, std::size_t bufferBytes)
    : keptBytes_(std::max<std::size_t>(keptBytes, 1)), bufferBytes_(std::max<std::size_t>(bufferBytes, 1)) {}

void UrlListReader::Open(const std::string& path) {
  Close();
  // Not blocking: opening a FIFO would wait for a writer, and the check below refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) throw FileError("open", path, std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    throw FileError("read", path, std::strerror(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw FileError("read", path, "not a regular file");
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  path_ = path;
  keepWaiting_ = {};
  device_ = st.st_dev;
  inode_ = st.st_ino;
  seen_ = st;
  standardInput_ = false;
  Reset();
}

void UrlListReader::OpenStandardInput(const std::string& name, std::function<bool()> keepWaiting) {
  Close();
  const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) throw FileError("open", name, std::strerror(errno));
  fd_ = fd;
  path_ = name;
  standardInput_ = true;
  keepWaiting_ = std::move(keepWaiting);
  Reset();
}

void UrlListReader::Reset() {
  abandoned_ = false;
  offset_ = 0;
  ended_ = false;
  buffer_.resize(bufferBytes_);
  bufferPos_ = bufferEnd_ = 0;
  line_.clear();
  lineTooLong_ = false;
  mostHeld_ = std::max(mostHeld_, buffer_.size() + line_.capacity());
  linesEnded_ = 0;
  unread_ = UnreadText{};
}

void UrlListReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void UrlListReader::Throw(const std::string& reason) {
  throw FileError("read", path_, reason);
}

bool UrlListReader::Fill() {
  if (bufferEnd_ > 0 && !standardInput_) CheckNotRewritten();
  // A pipe may keep the run waiting for its next line: a stop must still be seen.
  while (keepWaiting_) {
    pollfd ready{fd_, POLLIN, 0};
    const int n = ::poll(&ready, 1, 100);
    if (n > 0 || (n < 0 && errno != EINTR)) break;  // data, its end, or an error read below
    if (!keepWaiting_()) {
      abandoned_ = true;
      bufferPos_ = bufferEnd_ = 0;
      return false;
    }
  }
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Throw(std::strerror(errno));
    bufferPos_ = 0;
    bufferEnd_ = static_cast<std::size_t>(n);
    offset_ += n;
    return n > 0;
  }
}

void UrlListReader::CheckUnchanged() {
  // A list rewritten in place ("> list") shrinks under the reader: what it read last may be
  // a line cut short, and what follows belongs to another list. One moved or written over
  // the name is another list as well.
  if (standardInput_) return;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) Throw(std::strerror(errno));
  if (st.st_size < offset_) Throw("it shrank while it was read");
  struct stat named {};
  if (::stat(path_.c_str(), &named) != 0 || named.st_dev != device_ || named.st_ino != inode_)
    Throw("it was replaced or removed while it was read");
}

void UrlListReader::CheckNotRewritten() {
  // A list rewritten in place and grown past the read position again would go on in the
  // middle of one of its new lines. It was written since the last look: the bytes of the
  // last read must still be where they were (an append leaves them).
  struct stat st {};
  if (::fstat(fd_, &st) != 0) Throw(std::strerror(errno));
  const auto same = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  if (st.st_size == seen_.st_size && same(st.st_mtim, seen_.st_mtim) && same(st.st_ctim, seen_.st_ctim))
    return;
  if (st.st_size < offset_) Throw("it shrank while it was read");
  const off_t from = offset_ - static_cast<off_t>(bufferEnd_);
  char piece[4096];
  for (std::size_t done = 0; done < bufferEnd_;) {
    const std::size_t want = std::min(sizeof piece, bufferEnd_ - done);
    const ssize_t n = ::pread(fd_, piece, want, from + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Throw(std::strerror(errno));
    if (n == 0 || std::memcmp(piece, buffer_.data() + done, static_cast<std::size_t>(n)) != 0)
      Throw("it was rewritten while it was read");
    done += static_cast<std::size_t>(n);
  }
  seen_ = st;
}

void UrlListReader::Keep(char c) {
  if (line_.size() >= keptBytes_) return;
  // Grown by hand, so a line never holds more than keptBytes_.
  if (line_.size() == line_.capacity()) {
    line_.reserve(std::min(keptBytes_, std::max<std::size_t>(2 * line_.capacity(), 64)));
    mostHeld_ = std::max(mostHeld_, buffer_.size() + line_.capacity());
  }
  line_.push_back(c);
}

void UrlListReader::CountTextAfterCr(const char* p, const char* end) {
  while (p < end) {
    if (!afterCr_) {
      // memchr: a line's dropped rest is mostly nothing (CR LF) or long (a CR-only list).
      p = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
      if (!p) return;
      afterCr_ = true;
    } else if (!IsBlankByte(*p)) {
      ++unread_.TextsAfterLoneCr;
      textAfterCr_ = true;
      afterCr_ = false;
    }
    ++p;
  }
}

void UrlListReader::CountAfterEndByte() {
  std::int64_t bytes = 0, lines = 0;
  bool text = false;  // the line being looked through has text
  const auto look = [&](const char* from, const char* to) {
    bytes += to - from;
    for (const char* q = from; q < to; ++q) {
      if (*q == '\n') {
        lines += text ? 1 : 0;
        text = false;
      } else if (!IsBlankByte(*q)) {
        text = true;
      }
    }
  };
  look(buffer_.data() + bufferPos_ + 1, buffer_.data() + bufferEnd_);
  // The rest of a file is read only to be counted, through the buffer nothing needs now;
  // standard input is not read on (a pipe may stay open).
  for (off_t at = offset_; !standardInput_;) {
    const ssize_t n = ::pread(fd_, buffer_.data(), buffer_.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    look(buffer_.data(), buffer_.data() + n);
    at += n;
  }
  lines += text ? 1 : 0;
  if (lines == 0) return;  // blanks only: an old end-of-file mark, nothing lost
  unread_.EndByteLine = linesEnded_ + 1;
  if (standardInput_) return;
  unread_.BytesAfterEndByte = bytes;
  unread_.LinesAfterEndByte = lines;
}

bool UrlListReader::ReadLine() {
  line_.clear();
  lineTooLong_ = false;
  if (fd_ < 0 || ended_) return false;
  afterCr_ = textAfterCr_ = false;
  bool any = false;               // a byte of this line was read
  bool textEnded = false;         // after a CR the rest of the line is dropped
  bool leading = true;            // still in the line's leading blanks
  std::size_t trimmedLength = 0;  // from the first to the last non-blank byte so far
  std::size_t blanksAfter = 0;    // blanks after the last non-blank byte
  for (;;) {
    if (bufferPos_ == bufferEnd_ && !Fill()) {
      if (abandoned_) {
        line_.clear();
        ended_ = true;
        return false;
      }
      // The real end: the last line is whole only if the file did not shrink under it.
      CheckUnchanged();
      ended_ = true;
      break;
    }
    const char* const begin = buffer_.data() + bufferPos_;
    const char* const end = buffer_.data() + bufferEnd_;
    // The line's end or byte 26, whichever comes first (memchr: a long line is mostly this).
    const auto* lineEnd =
        static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
    if (!lineEnd) lineEnd = end;
    const auto* eof = static_cast<const char*>(
        std::memchr(begin, kEndOfFileByte, static_cast<std::size_t>(lineEnd - begin)));
    const char* const stop = eof ? eof : lineEnd;
    const char* p = begin;
    for (; p < stop && !textEnded; ++p) {
      const char c = *p;
      if (c == '\r') {
        textEnded = true;
        afterCr_ = true;
      } else if (!IsBlankByte(c)) {
        leading = false;
        trimmedLength += blanksAfter + 1;
        blanksAfter = 0;
        Keep(c);
        // The kept prefix is full and the line too long whatever follows: the rest is
        // only looked through for the line's end.
        if (trimmedLength >= keptBytes_) textEnded = true;
      } else if (!leading) {
        ++blanksAfter;
        Keep(c);
      }
    }
    if (textEnded) CountTextAfterCr(p, stop);
    any = any || stop > begin;
    bufferPos_ = static_cast<std::size_t>(stop - buffer_.data());
    if (stop == end) continue;
    if (*stop == '\n') {
      ++bufferPos_;
      ++linesEnded_;
      any = true;
    } else {
      CheckUnchanged();
      CountAfterEndByte();
      ended_ = true;  // byte 26: it and everything after it are not read
    }
    break;
  }
  if (textAfterCr_) ++unread_.LinesWithLoneCr;
  lineTooLong_ = trimmedLength >= keptBytes_;
  return any;
}

std::string ReaderLineUrl(const UrlListReader& reader) {
  return reader.LineTooLong() ? LowerSchemeAndHost(std::string(reader.Line()))
                              : NormalizeUrlLine(reader.Line());
}

std::string NormalizeUrlLine(std::string_view line) {
  return LowerSchemeAndHost(TrimBlanks(line));
}

std::string LowerSchemeAndHost(std::string url) {
  // Only the scheme and the host with its port are case-insensitive; user info, path,
  // query and fragment are kept as written.
  const Url parts = Url::Parse(url);
  const auto lower = [&url](std::string_view part) {
    const auto from = static_cast<std::size_t>(part.data() - url.data());
    for (std::size_t i = from; i < from + part.size(); ++i) url[i] = AsciiLowerChar(url[i]);
  };
  if (parts.HasScheme) lower(parts.Scheme);
  if (!parts.HostAndPort().empty()) lower(parts.HostAndPort());
  return url;
}

}  // namespace qm
