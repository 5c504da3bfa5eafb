#include "settings/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "settings/ParameterTable.h"

namespace qm {

namespace fs = std::filesystem;

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(fs::path(path), ec);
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

std::string ErrnoText() {
  return std::strerror(errno);
}

}  // namespace

static void WriteTextFileContent(const std::string& path, const std::string& content) {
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
  // The rename below replaces any file the folder lets us replace, so a file the user
  // made read-only is checked first. The mode bits also hold for root, who may open it.
  if (hadOld && S_ISREG(old.st_mode)) {
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
      throw FileError(path, std::string("cannot be written: ") + std::strerror(EACCES));
    const int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (probe < 0) throw FileError(path, "cannot be written: " + ErrnoText());
    ::close(probe);
  }

  static std::atomic<unsigned> counter{0};
  TempFile tmp;
  fs::path dir = target.parent_path();
  std::string base = target.filename().string();
  for (int attempt = 0; attempt < 100 && tmp.fd < 0; ++attempt) {
    std::string name =
        "." + base + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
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
// Entries and section ends are indexed once, so a profile with thousands of values
// reads and writes in linear time; list positions stay valid across inserts.
struct IniFile::Impl {
  using Pos = std::list<std::string>::iterator;

  std::list<std::string> lines;
  std::unordered_map<std::string, Pos> entries;      // first entry of each section/key
  std::unordered_map<std::string, Pos> sectionTail;  // last header or entry of a section's last block

  static std::string SectionId(std::string_view section) { return AsciiLower(section); }
  static std::string EntryId(std::string_view section, std::string_view key) {
    return AsciiLower(section) + '\n' + AsciiLower(key);
  }

  // The line's text as parsed: trimmed, and without a byte-order mark on the first line.
  std::string Text(Pos at) const {
    std::string_view s = *at;
    if (at == lines.begin() && s.size() >= 3 && s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
    return TrimBlanks(s);
  }
  static bool SectionOf(const std::string& t, std::string& name) {
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
    name = TrimBlanks(std::string_view(t).substr(1, t.size() - 2));
    return true;
  }
  static bool EntryOf(const std::string& t, std::string& key, std::string* value) {
    if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '[') return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = TrimBlanks(std::string_view(t).substr(0, eq));
    if (key.empty()) return false;
    if (value) *value = TrimBlanks(std::string_view(t).substr(eq + 1));
    return true;
  }

  void BuildIndex() {
    bool inSection = false;  // entries before the first section belong to none
    std::string section, name;
    for (Pos at = lines.begin(); at != lines.end(); ++at) {
      const std::string t = Text(at);
      if (SectionOf(t, name)) {
        inSection = true;
        section = SectionId(name);
        sectionTail[section] = at;
      } else if (inSection && EntryOf(t, name, nullptr)) {
        entries.emplace(EntryId(section, name), at);
        sectionTail[section] = at;
      }
    }
  }

  const Pos* Find(const std::string& section, const std::string& key) const {
    auto found = entries.find(EntryId(section, key));
    return found == entries.end() ? nullptr : &found->second;
  }
};

IniFile::IniFile(std::string path) : path_(std::move(path)), impl_(std::make_unique<Impl>()) {
  if (!IsRegularFile(path_)) return;
  for (std::string& line : SplitTextLines(ReadWholeFile(path_))) impl_->lines.push_back(std::move(line));
  impl_->BuildIndex();
}

IniFile::~IniFile() = default;
IniFile::IniFile(IniFile&&) noexcept = default;
IniFile& IniFile::operator=(IniFile&&) noexcept = default;

bool IniFile::HasKey(const std::string& section, const std::string& key) const {
  return impl_->Find(section, key) != nullptr;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& def) const {
  const Impl::Pos* at = impl_->Find(section, key);
  if (!at) return def;
  std::string name, value;
  impl_->EntryOf(impl_->Text(*at), name, &value);
  return value;
}

std::int32_t IniFile::ReadInteger(const std::string& section, const std::string& key,
                                  std::int32_t def) const {
  // A missing key reads as "", which is no integer either.
  std::int32_t value = 0;
  return TryParseInteger(ReadString(section, key, ""), value) ? value : def;
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  Impl& f = *impl_;
  std::string entry = key + "=" + value;
  if (const Impl::Pos* at = f.Find(section, key)) {
    **at = std::move(entry);
    return;
  }
  // New key: after the last entry (or the header) of the last block of that section.
  const std::string id = Impl::SectionId(section);
  Impl::Pos tail;
  if (auto known = f.sectionTail.find(id); known != f.sectionTail.end()) {
    tail = f.lines.insert(std::next(known->second), std::move(entry));
  } else {
    if (!f.lines.empty() && !TrimBlanks(f.lines.back()).empty()) f.lines.emplace_back();
    f.lines.push_back("[" + section + "]");
    tail = f.lines.insert(f.lines.end(), std::move(entry));
  }
  f.sectionTail[id] = tail;
  f.entries.emplace(Impl::EntryId(section, key), tail);
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, std::int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::Save() const {
  WriteTextFile(path_, Lines(impl_->lines.begin(), impl_->lines.end()));
}

}  // namespace qm
