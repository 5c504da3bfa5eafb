#include "settings/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "settings/ParameterTable.h"

namespace qm {

namespace fs = std::filesystem;

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(fs::path(path), ec);
}

Lines SplitTextLines(const std::string& text) {
  Lines lines;
  std::string current;
  bool open = false;  // a line has started and is not yet ended
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(current));
      current.clear();
      open = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      current.push_back(c);
      open = true;
    }
  }
  if (open) lines.push_back(std::move(current));
  return lines;
}

static std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError(path, std::string("cannot be opened for reading: ") + std::strerror(errno));
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) throw FileError(path, "cannot be read");
  return buffer.str();
}

Lines ReadTextLines(const std::string& path) {
  if (IsRegularFile(path)) return SplitTextLines(ReadWholeFile(path));
  std::error_code ec;
  if (fs::exists(fs::path(path), ec)) throw FileError(path, "is not a regular file");
  throw FileError(path, "does not exist");
}

namespace {

// Closes a descriptor and removes the temporary file unless the write went through.
struct TempFile {
  std::string path;
  int fd = -1;
  bool keep = false;
  ~TempFile() {
    if (fd >= 0) ::close(fd);
    if (!keep && !path.empty()) ::unlink(path.c_str());
  }
};

std::string ErrnoText() { return std::strerror(errno); }

}  // namespace

void WriteTextFileContent(const std::string& path, const std::string& content) {
  if (path.empty()) throw FileError(path, "no file name");
  // Write through a link to its target, so the link itself stays.
  fs::path target(path);
  std::error_code ec;
  if (fs::is_symlink(target, ec)) {
    fs::path resolved = fs::weakly_canonical(target, ec);
    if (!ec) target = resolved;
  }
  if (fs::is_directory(target, ec)) throw FileError(path, "is a folder");

  struct stat old {};
  bool hadOld = ::stat(target.c_str(), &old) == 0;

  static std::atomic<unsigned> counter{0};
  TempFile tmp;
  fs::path dir = target.parent_path();
  std::string base = target.filename().string();
  for (int attempt = 0; attempt < 100 && tmp.fd < 0; ++attempt) {
    std::string name = "." + base + ".tmp" + std::to_string(::getpid()) + "-" +
                       std::to_string(counter.fetch_add(1));
    std::string candidate = (dir / name).string();
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      tmp.path = candidate;
      tmp.fd = fd;
    } else if (errno != EEXIST) {
      throw FileError(path, "cannot be written: " + ErrnoText());
    }
  }
  if (tmp.fd < 0) throw FileError(path, "cannot be written: no temporary file");
  if (hadOld) (void)::fchmod(tmp.fd, old.st_mode & 07777);

  const char* data = content.data();
  size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(tmp.fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError(path, "cannot be written: " + ErrnoText());
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(tmp.fd) != 0) throw FileError(path, "cannot be written: " + ErrnoText());
  int fd = tmp.fd;
  tmp.fd = -1;
  if (::close(fd) != 0) throw FileError(path, "cannot be written: " + ErrnoText());
  if (::rename(tmp.path.c_str(), target.c_str()) != 0)
    throw FileError(path, "cannot be replaced: " + ErrnoText());
  tmp.keep = true;
}

void WriteTextFile(const std::string& path, const Lines& lines) {
  std::string content;
  for (const auto& line : lines) {
    content += line;
    content += "\r\n";
  }
  WriteTextFileContent(path, content);
}

// ---------------------------------------------------------------------------------------

// The file as its lines, so that a rewrite keeps comments, blanks and unknown lines.
struct IniFile::Impl {
  Lines lines;

  static std::string_view WithoutBom(std::string_view s) {
    if (s.size() >= 3 && s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
    return s;
  }
  // Section name when the line is a section line.
  bool SectionOf(size_t i, std::string& name) const {
    std::string t = TrimBlanks(i == 0 ? WithoutBom(lines[i]) : std::string_view(lines[i]));
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
    name = TrimBlanks(std::string_view(t).substr(1, t.size() - 2));
    return true;
  }
  // Key and value when the line is an entry line.
  bool EntryOf(size_t i, std::string& key, std::string* value) const {
    std::string t = TrimBlanks(i == 0 ? WithoutBom(lines[i]) : std::string_view(lines[i]));
    if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '[') return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = TrimBlanks(std::string_view(t).substr(0, eq));
    if (key.empty()) return false;
    if (value) *value = TrimBlanks(std::string_view(t).substr(eq + 1));
    return true;
  }
  // Line index of the entry, or npos.
  size_t Find(const std::string& section, const std::string& key, std::string* value) const {
    bool inSection = false;
    std::string name;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (SectionOf(i, name)) {
        inSection = EqualsNoCase(name, section);
        continue;
      }
      if (inSection && EntryOf(i, name, value) && EqualsNoCase(name, key)) return i;
    }
    return std::string::npos;
  }
};

IniFile::IniFile(std::string path) : path_(std::move(path)), impl_(std::make_unique<Impl>()) {
  if (IsRegularFile(path_)) impl_->lines = SplitTextLines(ReadWholeFile(path_));
}

IniFile::~IniFile() = default;
IniFile::IniFile(IniFile&&) noexcept = default;
IniFile& IniFile::operator=(IniFile&&) noexcept = default;

bool IniFile::HasKey(const std::string& section, const std::string& key) const {
  return impl_->Find(section, key, nullptr) != std::string::npos;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& def) const {
  std::string value;
  return impl_->Find(section, key, &value) == std::string::npos ? def : value;
}

std::int32_t IniFile::ReadInteger(const std::string& section, const std::string& key,
                                  std::int32_t def) const {
  std::string text;
  if (impl_->Find(section, key, &text) == std::string::npos) return def;
  std::int32_t value = 0;
  return TryParseInteger(text, value) ? value : def;
}

void IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
  Lines& lines = impl_->lines;
  std::string entry = key + "=" + value;
  size_t at = impl_->Find(section, key, nullptr);
  if (at != std::string::npos) {
    lines[at] = entry;
    return;
  }
  // New key: after the last entry (or the header) of the last block of that section.
  size_t insertAt = std::string::npos;
  bool inSection = false;
  std::string name;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (impl_->SectionOf(i, name)) {
      inSection = EqualsNoCase(name, section);
      if (inSection) insertAt = i + 1;
    } else if (inSection && impl_->EntryOf(i, name, nullptr)) {
      insertAt = i + 1;
    }
  }
  if (insertAt != std::string::npos) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
    return;
  }
  if (!lines.empty() && !TrimBlanks(lines.back()).empty()) lines.emplace_back();
  lines.push_back("[" + section + "]");
  lines.push_back(entry);
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, std::int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::Save() const { WriteTextFile(path_, impl_->lines); }

}  // namespace qm
