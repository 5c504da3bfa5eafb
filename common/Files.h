#pragma once
#include <filesystem>
#include <string>
#include <system_error>

namespace qm {

// True when something other than a folder exists at path; a path that cannot be
// examined counts as missing.
inline bool IsExistingFile(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

}  // namespace qm
