#pragma once
// Reads the URL list one line at a time: LF ends a line, a line's text stops at its
// first CR, byte 26 ends the file. Bytes are kept as they are; no line length limit.
#include <cstdio>
#include <string>

#include "common/FileError.h"

namespace qm {

class UrlListReader {
 public:
  UrlListReader() = default;
  ~UrlListReader() { Close(); }
  UrlListReader(const UrlListReader&) = delete;
  UrlListReader& operator=(const UrlListReader&) = delete;

  // Throws FileError naming the path when the file cannot be opened.
  void Open(const std::string& path);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }

  // True at the end of the data or at a byte 26. Throws FileError on a read error.
  bool AtEnd();
  // The next line without its end; throws FileError on a read error.
  std::string ReadLine();

 private:
  int Peek();
  [[noreturn]] void ThrowReadError();

  std::FILE* file_ = nullptr;
  std::string path_;
};

// Trims bytes 0..32 from both ends and lowers the ASCII capitals of the scheme (up to
// "://") and of the host and port (up to the first "/", "?" or "#"; user info before the
// last "@" keeps its case). Everything else stays as written.
std::string NormalizeUrlLine(const std::string& line);

}  // namespace qm
