#pragma once
#include <stdexcept>
#include <string>

namespace qm {

// A file that could not be opened, read or written; the message names the path.
class FileError : public std::runtime_error {
 public:
  explicit FileError(const std::string& message) : std::runtime_error(message) {}
  FileError(const std::string& path, const std::string& reason)
      : std::runtime_error("File \"" + path + "\": " + reason), path_(path) {}
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace qm
