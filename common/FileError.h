#pragma once
#include <stdexcept>
#include <string>

namespace qm {

// A file that could not be opened, read or written. Every such failure reads the same way,
// "Unable to <action> file "<path>": <reason>", the form the run log has always shown.
class FileError : public std::runtime_error {
 public:
  // action: "open", "read", "write", ...; reason: the system's text (strerror) or our own.
  FileError(const std::string& action, const std::string& path, const std::string& reason)
      : std::runtime_error("Unable to " + action + " file \"" + path + "\": " + reason), path_(path) {}
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace qm
