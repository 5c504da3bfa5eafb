/*
 * Picks names for dump files, lays out requests and header lists as text, and writes text to disk.
 * The request builders share one layout and touch no file. DumpFileName only looks for a free name
 * and creates nothing; the file appears when SaveTextToFile opens it. That function splits its
 * input again, so mixed line ends come out uniform.
 */
#include "http/ExchangeDumps.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/Files.h"
#include "common/TextUtil.h"

namespace qm {
namespace {

// Anything at all at that path, a folder or a dangling link included.
bool IsTaken(const std::string& path) {
  // symlink_status does not follow links, which is why a dangling one counts as taken. A path that
  // cannot be examined reads as free, so the name search still ends.
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace

std::string DumpFileName(const std::string& path, const std::string& timeStampFormat,
                         const std::string& nameTemplate, const LocalTimeStamp& startTime,
                         std::int32_t workerNumber) {
  if (!path.empty() && !IsExistingFile(path)) return path;
  const std::string values[2] = {std::to_string(workerNumber), FormatTimeStamp(timeStampFormat, startTime)};
  std::string out;
  out.reserve(nameTemplate.size() + 32);
  int used = 0;
  for (std::size_t i = 0; i < nameTemplate.size(); ++i) {
    // Near the end compare sees fewer than two characters and simply differs. Inserted values are
    // not scanned again, and a third "%s" is copied as it stands. Worker 3 turns "A_%s_%s.txt"
    // into "A_3_", the time and ".txt".
    if (used < 2 && nameTemplate.compare(i, 2, "%s") == 0) {
      out += values[used++];
      ++i;
    } else {
      out += nameTemplate[i];
    }
  }
  // Exchanges of one worker can start in the same millisecond, and a list may be run
  // again in the same folder: a generated name must not replace an earlier dump.
  std::size_t dot = out.rfind('.');
  if (dot == std::string::npos) dot = out.size();
  std::string name = out;
  // Each try is built from the unchanged first name, so suffixes do not pile up: "a.txt",
  // "a_2.txt", "a_3.txt".
  for (unsigned counter = 2; IsTaken(name); ++counter)
    name = out.substr(0, dot) + "_" + std::to_string(counter) + out.substr(dot);
  return name;
}

void SaveTextToFile(const std::string& fileName, const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32 + 2);
  for (const std::string& line : SplitTextLines(text)) {
    out += line;
    out += "\r\n";
  }
  // Binary mode keeps the C library from translating the CR LF pairs already in place.
  std::FILE* f = std::fopen(fileName.c_str(), "wb");
  if (!f) throw FileError("create", fileName, std::strerror(errno));
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // Saved now because fclose may overwrite errno.
  int writeErr = errno;
  // fclose flushes buffered bytes, so a full disk may show only here. An earlier write error keeps
  // its own reason.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    writeErr = errno;
  }
  if (!ok) throw FileError("write", fileName, std::strerror(writeErr));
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
