/*
 * Streams a list file through stdio and cleans single lines for use as URLs. Open comes first;
 * without an open file AtEnd reports true and ReadLine returns an empty string. AtEnd looks one
 * byte ahead and puts it back, while ReadLine consumes through the next LF. An empty line and the
 * end of the file both read as an empty string, so callers ask AtEnd before each ReadLine.
 */
#include "engine/UrlListReader.h"

#include <cerrno>
#include <cstring>

#include "common/TextUtil.h"

namespace qm {

namespace {
constexpr int kEndOfFileByte = 26;
}

void UrlListReader::Open(const std::string& path) {
  Close();
  // Cleared so that a failure that sets no errno gives "unknown error" rather than a stale reason.
  errno = 0;
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) {
    const int err = errno;
    throw FileError("open", path, err ? std::strerror(err) : "unknown error");
  }
  path_ = path;
}

void UrlListReader::Close() {
  if (file_) std::fclose(file_);
  // Nulling the pointer makes a second Close harmless; Open and the destructor both call it.
  file_ = nullptr;
}

void UrlListReader::ThrowReadError() {
  const int err = errno;
  throw FileError("read", path_, err ? std::strerror(err) : "unknown error");
}

int UrlListReader::Peek() {
  errno = 0;
  // Takes no stream lock, so one reader must not be used by two threads at once.
  const int c = getc_unlocked(file_);
  if (c == EOF) {
    if (std::ferror(file_)) ThrowReadError();
    return EOF;
  }
  ungetc(c, file_);
  return c;
}

bool UrlListReader::AtEnd() {
  if (!file_) return true;
  const int c = Peek();
  return c == EOF || c == kEndOfFileByte;
}

std::string UrlListReader::ReadLine() {
  std::string line;
  if (!file_) return line;
  bool textEnded = false;  // after a CR the rest of the line is dropped
  for (;;) {
    errno = 0;
    const int c = getc_unlocked(file_);
    if (c == EOF) {
      if (std::ferror(file_)) ThrowReadError();
      break;
    }
    if (c == kEndOfFileByte) {
      ungetc(c, file_);  // stays the end of the file for AtEnd
      break;
    }
    if (c == '\n') break;
    if (c == '\r') textEnded = true;
    if (!textEnded) line.push_back(static_cast<char>(c));
  }
  return line;
}

std::string NormalizeUrlLine(const std::string& line) {
  std::string url = TrimBlanks(line);
  // Only the scheme and the host with its port are case-insensitive; user info, path,
  // query and fragment go to the server as written.
  auto lower = [&url](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
      if (url[i] >= 'A' && url[i] <= 'Z') url[i] = static_cast<char>(url[i] - 'A' + 'a');
  };
  std::size_t authority = 0;
  const std::size_t schemeEnd = url.find("://");
  if (schemeEnd != std::string::npos && schemeEnd < url.find_first_of("/?#")) {
    lower(0, schemeEnd);
    authority = schemeEnd + 3;
  }
  std::size_t authorityEnd = url.find_first_of("/?#", authority);
  if (authorityEnd == std::string::npos) authorityEnd = url.size();
  const std::size_t at = url.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
  const std::size_t host =
      at != std::string::npos && at >= authority && at < authorityEnd ? at + 1 : authority;
  lower(host, authorityEnd);
  return url;
}

}  // namespace qm
