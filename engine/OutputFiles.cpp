#include "engine/OutputFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "common/Files.h"
#include "common/LocalTime.h"
#include "http/LinkOutcome.h"

namespace qm {
namespace {

// Directory part (with its trailing separator) and name part of a path; both slash kinds
// and a drive colon separate.
std::pair<std::string, std::string> SplitDirectory(const std::string& path) {
  std::size_t sep = path.find_last_of("\\/:");
  if (sep == std::string::npos) return {std::string(), path};
  return {path.substr(0, sep + 1), path.substr(sep + 1)};
}

// Base and extension of a name part. A name whose only dot is its first character
// (".urls") has no extension and is its own base.
std::pair<std::string, std::string> SplitExtension(const std::string& name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {name, std::string()};
  return {name.substr(0, dot), name.substr(dot)};
}

std::string ProgramFileBase() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return SplitExtension(SplitDirectory(std::string(buf, static_cast<std::size_t>(n))).second).first;
}

}  // namespace

std::string FormatLogLine(const LocalTimeStamp& t, const std::string& message) {
  return FormatTimeStamp("YYYY-MM-DD HH:NN:SS: ", t) + message;
}

std::string ListFileBase(const std::string& listFile) {
  return SplitExtension(SplitDirectory(listFile).second).first;
}

std::string ResultFileName(const std::string& listFile, const std::string& status) {
  auto [directory, name] = SplitDirectory(listFile);
  auto [base, extension] = SplitExtension(name);
  return directory + base + "-" + status + (extension.empty() ? std::string(".txt") : extension);
}

std::string ResultListPath(const std::string& listFile, const std::string& folder, const std::string& name) {
  auto [directory, listName] = SplitDirectory(listFile);
  if (!folder.empty()) directory = folder.back() == '/' ? folder : folder + "/";
  return directory + (name.empty() ? listName : name);
}

std::vector<std::pair<std::string, std::string>> ExistingResultFiles(const std::string& resultListPath) {
  const auto [directory, name] = SplitDirectory(resultListPath);
  const auto [base, extension] = SplitExtension(name);
  const std::string prefix = base + "-";
  const std::string suffix = extension.empty() ? std::string(".txt") : extension;
  const std::string folder = directory.empty() ? std::string(".") : directory;
  std::vector<std::pair<std::string, std::string>> found;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    if (errno == ENOENT) return found;
    throw FileError("read", folder, errno);
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string file = entry->d_name;
    if (file.size() <= prefix.size() + suffix.size() || file.compare(0, prefix.size(), prefix) != 0 ||
        file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string status = file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
    if (status == kNoAnswerStatusName || status.find_first_not_of("0123456789") == std::string::npos)
      found.emplace_back(status, directory + file);
  }
  ::closedir(dir);
  return found;
}

std::size_t RemoveResultFiles(const std::string& resultListPath) {
  const auto doomed = ExistingResultFiles(resultListPath);
  for (const auto& [status, path] : doomed)
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw FileError("remove", path, errno);
  return doomed.size();
}

namespace {

constexpr const char* kForeignLink = "a symbolic link of another user, not followed";

bool IsForeignLink(const struct stat& st) {
  return S_ISLNK(st.st_mode) && st.st_uid != ::geteuid();
}

// The result file opened for appending (a link followed only when it is the user's own);
// -1 with errno when it cannot be opened.
int OpenForAppend(const std::string& path) {
  // O_WRONLY refuses a directory (EISDIR), so a folder of that name is an error too. A FIFO
  // put there during the run fails its write instead of holding the run in its open.
  constexpr int kFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY;
  const int fd = OpenRegularFile(path, kFlags | O_NOFOLLOW, 0644, "write");
  if (fd >= 0 || errno != ELOOP) return fd;
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) return -1;
  if (IsForeignLink(link)) throw FileError("open", path, kForeignLink);
  const int followed = OpenRegularFile(path, kFlags, 0644, "write");
  if (followed < 0) return -1;
  // The link looked at must be the one followed, not one put in its place meanwhile.
  struct stat again {};
  if (::lstat(path.c_str(), &again) != 0 || again.st_ino != link.st_ino || again.st_dev != link.st_dev) {
    ::close(followed);
    throw FileError("open", path, kForeignLink);
  }
  return followed;
}

}  // namespace

bool IsAnotherUsersLink(const std::string& path) {
  // "link/" would name the link's target.
  std::string name = path;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  struct stat st {};
  return ::lstat(name.c_str(), &st) == 0 && IsForeignLink(st);
}

void CheckResultFiles(const std::string& listFile) {
  auto check = [&listFile](const std::string& status) {
    const std::string path = ResultFileName(listFile, status);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if (IsForeignLink(st)) throw FileError("open", path, kForeignLink);
    if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0) return;  // created through the link
    // A folder fails at its first write, as any result file that cannot be written.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) throw FileError("write", path, kNotRegularFile);
  };
  // Every status a link can be recorded under.
  check(kNoAnswerStatusName);
  check("0");
  for (int code = 100; code <= 999; ++code) check(std::to_string(code));
}

void AppendLineToFile(const std::string& path, const std::string& line) {
  int fd = OpenForAppend(path);
  if (fd < 0) throw FileError("open", path, errno);
  // The line goes in whole or not at all: a torn line (a full disk) would merge with the
  // first URL the next run appends. This is the file's only writer, so after a short write
  // the line began where the file now ends less what went in.
  std::string data = line + "\r\n";
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = n < 0 ? errno : EIO;
      const auto written = static_cast<off_t>(data.size() - left);
      const off_t end = written > 0 ? ::lseek(fd, 0, SEEK_END) : -1;
      if (end >= written) {
        while (::ftruncate(fd, end - written) != 0 && errno == EINTR) {
        }
      }
      ::close(fd);
      throw FileError("write", path, std::strerror(err));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) throw FileError("close", path, std::strerror(errno));
}

std::string FormatText(const std::string& format, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(format.size() + 32);
  std::size_t next = 0;  // argument taken by a specifier without index
  const std::size_t n = format.size();
  auto fail = [&format](const std::string& why) -> FormatError {
    return FormatError("Invalid format \"" + format + "\": " + why);
  };
  auto readNumber = [&](std::size_t& i, std::size_t& value) {
    std::size_t start = i;
    value = 0;
    while (i < n && format[i] >= '0' && format[i] <= '9') {
      value = value * 10 + static_cast<std::size_t>(format[i] - '0');
      if (value > 1000000) throw fail("number too large");
      ++i;
    }
    return i > start;
  };
  for (std::size_t i = 0; i < n;) {
    if (format[i] != '%') {
      out += format[i++];
      continue;
    }
    ++i;
    if (i < n && format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::size_t index = next, number = 0;
    std::size_t save = i;
    if (readNumber(i, number) && i < n && format[i] == ':') {
      index = number;
      ++i;
    } else {
      i = save;
    }
    bool left = false;
    if (i < n && format[i] == '-') {
      left = true;
      ++i;
    }
    std::size_t width = 0, precision = 0;
    readNumber(i, width);
    bool hasPrecision = false;
    if (i < n && format[i] == '.') {
      ++i;
      readNumber(i, precision);
      hasPrecision = true;
    }
    if (i >= n) throw fail("unterminated specifier");
    char letter = format[i++];
    if (letter != 's' && letter != 'S') throw fail(std::string("unknown conversion '") + letter + "'");
    if (index >= args.size()) throw fail("no argument " + std::to_string(index));
    std::string value = args[index];
    next = index + 1;
    if (hasPrecision && value.size() > precision) value.resize(precision);
    if (value.size() < width) {
      std::string pad(width - value.size(), ' ');
      value = left ? value + pad : pad + value;
    }
    out += value;
  }
  return out;
}

std::string FormatDumpName(const std::string& nameTemplate, const std::string& applicationTitle,
                           const std::string& kind, const LocalTimeStamp& t, std::int32_t rowNumber,
                           std::int32_t threadNumber, const std::string& urlListFileName) {
  std::string application = applicationTitle;
  if (application.empty()) application = ProgramFileBase();
  static_assert(kDumpNameArguments == 8, "the values below");
  return FormatText(nameTemplate, {application, ListFileBase(urlListFileName), std::to_string(rowNumber),
                                   kind, FormatTimeStamp("YYYYMMDD", t), FormatTimeStamp("HHNNSS", t),
                                   FormatTimeStamp("ZZZ", t), std::to_string(threadNumber)});
}

void CheckDumpNameTemplate(const std::string& nameTemplate) {
  // A template's faults do not depend on the values filled in, only on their number; a
  // good one is remembered, as every worker of a run checks the same template.
  thread_local std::string lastGood;
  if (!lastGood.empty() && nameTemplate == lastGood) return;
  FormatText(nameTemplate, std::vector<std::string>(kDumpNameArguments));
  lastGood = nameTemplate;
}

}  // namespace qm
