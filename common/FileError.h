#pragma once
#include <cstring>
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
  // The system's error number, whose text is the reason.
  FileError(const std::string& action, const std::string& path, int errorNumber)
      : FileError(action, path, std::strerror(errorNumber)) {
    errorNumber_ = errorNumber;
  }
  const std::string& Path() const { return path_; }
  // The system's error number when there is one, else 0.
  int ErrorNumber() const { return errorNumber_; }

 private:
  std::string path_;
  int errorNumber_ = 0;
};

}  // namespace qm
