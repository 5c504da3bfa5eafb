#pragma once
// INI profile files as the program reads and writes them: trimmed lines,
// case-insensitive sections and keys, CR LF line ends, and saves that go through a
// temporary file so a failed write never replaces a good file (common/Files.h).
#include <cstdint>
#include <memory>
#include <string>

#include "common/FileError.h"
#include "common/TextUtil.h"

namespace qm {

// One INI file held in memory. Reading a missing file gives an empty file; Save creates it.
class IniFile {
 public:
  explicit IniFile(std::string path);  // throws FileError when an existing file cannot be read
  ~IniFile();
  IniFile(IniFile&&) noexcept;
  IniFile& operator=(IniFile&&) noexcept;

  const std::string& Path() const { return path_; }

  bool HasKey(const std::string& section, const std::string& key) const;
  // The trimmed value, or def when the key is missing.
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  // def when the key is missing or its value is no integer.
  std::int32_t ReadInteger(const std::string& section, const std::string& key, std::int32_t def) const;

  // Replaces the entry of the key, keeping the key as the file spells it (or adds it);
  // every other line stays as it was.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, std::int32_t value);

  // Writes the file (CR LF line ends) through a temporary file; throws FileError.
  void Save() const;

 private:
  struct Impl;
  std::string path_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qm
