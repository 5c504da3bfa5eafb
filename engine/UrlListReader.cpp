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
  errno = 0;
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) {
    const int err = errno;
    throw FileError("Unable to open file \"" + path + "\": " + (err ? std::strerror(err) : "unknown error"));
  }
  path_ = path;
}

void UrlListReader::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

void UrlListReader::ThrowReadError() {
  const int err = errno;
  throw FileError("Unable to read file \"" + path_ + "\": " + (err ? std::strerror(err) : "unknown error"));
}

int UrlListReader::Peek() {
  errno = 0;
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

std::string NormalizeUrlLine(const std::string& line) { return AsciiLower(TrimBlanks(line)); }

}  // namespace qm
