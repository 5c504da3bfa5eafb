#include "http/ExchangeDumps.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "common/Files.h"
#include "common/TextUtil.h"
#include "http/ClientUrl.h"

namespace qm {
namespace {

std::string GeneratedName(const std::string& timeStampFormat, const std::string& nameTemplate,
                          const LocalTimeStamp& startTime, std::int32_t workerNumber) {
  const std::string values[2] = {std::to_string(workerNumber), FormatTimeStamp(timeStampFormat, startTime)};
  std::string out;
  out.reserve(nameTemplate.size() + 32);
  int used = 0;
  for (std::size_t i = 0; i < nameTemplate.size(); ++i) {
    if (used < 2 && nameTemplate.compare(i, 2, "%s") == 0) {
      out += values[used++];
      ++i;
    } else {
      out += nameTemplate[i];
    }
  }
  return out;
}

// The generated name with counter suffix `counter` before its extension (none for 1).
std::string WithCounter(const std::string& name, unsigned counter) {
  if (counter < 2) return name;
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) dot = name.size();
  return name.substr(0, dot) + "_" + std::to_string(counter) + name.substr(dot);
}

// The text's lines (ended by CR LF, CR or LF), each followed by CR LF.
std::string DumpBytes(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32 + 2);
  for (const std::string& line : SplitTextLines(text)) {
    out += line;
    out += "\r\n";
  }
  return out;
}

// Creates the file only if nothing is there, never through a link, and never waits in
// its open; -1 with errno else (EEXIST for a FIFO there as for any file).
int CreateExclusively(const std::string& name) {
  return OpenRegularFile(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666,
                         "create");
}

void WriteAndClose(int fd, const std::string& name, const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      ::close(fd);
      throw FileError("write", name, std::strerror(err));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) throw FileError("write", name, std::strerror(errno));
}

}  // namespace

bool IsDumpPathTaken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string SaveDumpFile(const std::string& path, const std::string& timeStampFormat,
                         const std::string& nameTemplate, const LocalTimeStamp& startTime,
                         std::int32_t workerNumber, const std::string& text,
                         const std::string& generatedFolder) {
  const std::string bytes = DumpBytes(text);
  if (!path.empty()) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      throw FileError("create", path, std::strerror(EISDIR));
    // A name someone else can foresee (the row number, the kind) may hold a link to a
    // file elsewhere: the dump then falls back as for a file that is there.
    const int fd = CreateExclusively(path);
    if (fd >= 0) {
      WriteAndClose(fd, path, bytes);
      return path;
    }
    if (errno != EEXIST) throw FileError("create", path, std::strerror(errno));
  }
  const std::string name = GeneratedName(timeStampFormat, nameTemplate, startTime, workerNumber);
  for (unsigned counter = 1;; ++counter) {
    // The counter goes before the name's own extension, never into a dot of the folder.
    const std::string candidate = PathInFolder(generatedFolder, WithCounter(name, counter));
    const int fd = CreateExclusively(candidate);
    if (fd >= 0) {
      WriteAndClose(fd, candidate, bytes);
      return candidate;
    }
    if (errno != EEXIST) throw FileError("create", candidate, std::strerror(errno));
  }
}

namespace {

std::string Base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(std::max(n, 0)));
  return out;
}

}  // namespace

std::vector<std::string> RequestDumpHeaders(const std::vector<std::string>& headers, const std::string& url) {
  if (!Url::Parse(url).HasUserInfo) return headers;
  // What the client hands the HTTP library: its user info is what is sent, if any.
  const ClientUrl target = ToClientUrl(url);
  const BaseParts parts = ReadBase(target);
  const std::string hostPort = parts.SchemesOwnPort ? parts.Host : parts.Host + ":" + parts.Port;
  std::vector<std::string> lines;
  lines.reserve(headers.size() + 1);
  for (const std::string& line : headers) {
    if (!EqualsNoCase(std::string_view(line).substr(0, 5), "host:")) {
      lines.push_back(line);
      continue;
    }
    lines.push_back("Host: " + hostPort);
    // The client's base keeps user info only with a name and a password, which are sent.
    if (!parts.User.empty()) lines.push_back("Authorization: Basic " + Base64(parts.User + ":********"));
  }
  return lines;
}

std::string HeadersToText(const std::vector<std::string>& headers) {
  if (headers.empty()) return "\r\n";
  std::string out;
  for (const std::string& h : headers) {
    out += h;
    out += "\r\n";
  }
  return out;
}

namespace {
std::string RequestText(const char* method, const std::vector<std::string>& headers, const std::string& path,
                        const std::string& httpVersion) {
  // The last CR LF forms the empty line after the headers. An empty list already gives one, so the
  // request line is then followed by two.
  return std::string(method) + " " + path + " HTTP/" + httpVersion + "\r\n" + HeadersToText(headers) + "\r\n";
}
}  // namespace

std::string BuildHeadRequestText(const std::vector<std::string>& headers, const std::string& path,
                                 const std::string& httpVersion) {
  return RequestText("HEAD", headers, path, httpVersion);
}

std::string BuildGetRequestText(const std::vector<std::string>& headers, const std::string& path,
                                const std::string& httpVersion) {
  return RequestText("GET", headers, path, httpVersion);
}

std::string BuildPostRequestText(const std::vector<std::string>& headers, const std::string& path,
                                 const std::string& httpVersion, const std::string& body) {
  // The closing CR LF is added for an empty body too.
  return RequestText("POST", headers, path, httpVersion) + body + "\r\n";
}

}  // namespace qm
