#include "common/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace qm {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTooLarge = "larger than 16 MB";
static_assert(kMaxWholeFileBytes == 16 << 20, "kTooLarge names the limit");

std::string ErrnoText() {
  return std::strerror(errno);
}

}  // namespace

int OpenRegularFile(const std::string& path, int flags, mode_t mode, const std::string& action) {
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK, mode);
  struct stat st {};
  if (fd < 0) {
    // A FIFO without a reader, or a socket, refuses a writer that does not wait.
    const int err = errno;
    if (err == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      throw FileError(action, path, kNotRegularFile);
    errno = err;
    return -1;
  }
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw FileError(action, path, kNotRegularFile);
  }
  if ((flags & O_NONBLOCK) == 0) {
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  }
  return fd;
}

std::string PathInFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || (!name.empty() && name.front() == '/')) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string ReadWholeFile(const std::string& path) {
  // Not blocking: opening a FIFO would wait for a writer, and the check below refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) throw FileError("open", path, ErrnoText());
  struct Closer {
    int Fd;
    ~Closer() { ::close(Fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw FileError("read", path, ErrnoText());
  if (!S_ISREG(st.st_mode)) throw FileError("read", path, kNotRegularFile);
  if (st.st_size > static_cast<off_t>(kMaxWholeFileBytes)) throw FileError("read", path, kTooLarge);
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw FileError("read", path, ErrnoText());
    if (n == 0) return content;
    if (content.size() + static_cast<size_t>(n) > kMaxWholeFileBytes)
      throw FileError("read", path, kTooLarge);
    content.append(buffer, static_cast<size_t>(n));
  }
}

Lines ReadTextLines(const std::string& path) {
  if (IsExistingFile(path)) return SplitTextLines(ReadWholeFile(path));
  std::error_code ec;
  if (fs::exists(fs::path(path), ec)) throw FileError("read", path, kNotRegularFile);
  throw FileError("open", path, std::strerror(ENOENT));
}

namespace {

// Closes a descriptor and removes the temporary file unless the write went through.
struct TempFile {
  std::string Path;
  int Fd = -1;
  bool Keep = false;
  ~TempFile() {
    if (Fd >= 0) ::close(Fd);
    if (!Keep && !Path.empty()) ::unlink(Path.c_str());
  }
};

}  // namespace

namespace {

// Writes go through a link to its target, so the link itself stays.
fs::path WriteTarget(const std::string& path) {
  fs::path target(path);
  std::error_code ec;
  if (fs::is_symlink(target, ec)) {
    fs::path resolved = fs::weakly_canonical(target, ec);
    if (!ec) target = resolved;
  }
  return target;
}

}  // namespace

bool CanReplaceFile(const std::string& path) {
  if (path.empty()) return false;
  const fs::path target = WriteTarget(path);
  const fs::path parent = target.parent_path();
  const std::string folder = parent.empty() ? "." : parent.string();
  // Effective ids, as the open and rename of the write use them.
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
         ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
}

void WriteFileAtomically(const std::string& path, const std::string& content) {
  if (path.empty()) throw FileError("write", path, "no file name");
  const fs::path target = WriteTarget(path);
  std::error_code ec;
  if (fs::is_directory(target, ec)) throw FileError("write", path, std::strerror(EISDIR));

  struct stat old {};
  bool hadOld = ::stat(target.c_str(), &old) == 0;
  // The rename below replaces any file the folder lets us replace, so a file the user
  // made read-only is checked first. The mode bits also hold for root, who may open it.
  if (hadOld && S_ISREG(old.st_mode)) {
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
      throw FileError("write", path, std::strerror(EACCES));
    const int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (probe < 0) throw FileError("write", path, ErrnoText());
    ::close(probe);
  }

  static std::atomic<unsigned> counter{0};
  TempFile tmp;
  fs::path dir = target.parent_path();
  std::string base = target.filename().string();
  for (int attempt = 0; attempt < 100 && tmp.Fd < 0; ++attempt) {
    std::string name =
        "." + base + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    std::string candidate = (dir / name).string();
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      tmp.Path = candidate;
      tmp.Fd = fd;
    } else if (errno != EEXIST) {
      throw FileError("write", path, ErrnoText());
    }
  }
  if (tmp.Fd < 0) throw FileError("write", path, "no temporary file");
  if (hadOld) (void)::fchmod(tmp.Fd, old.st_mode & 07777);

  const char* data = content.data();
  size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(tmp.Fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError("write", path, ErrnoText());
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(tmp.Fd) != 0) throw FileError("write", path, ErrnoText());
  int fd = tmp.Fd;
  tmp.Fd = -1;
  if (::close(fd) != 0) throw FileError("write", path, ErrnoText());
  if (::rename(tmp.Path.c_str(), target.c_str()) != 0) throw FileError("replace", path, ErrnoText());
  tmp.Keep = true;
}

void WriteTextFile(const std::string& path, const Lines& lines) {
  std::string content;
  for (const auto& line : lines) {
    content += line;
    content += "\r\n";
  }
  WriteFileAtomically(path, content);
}

}  // namespace qm
