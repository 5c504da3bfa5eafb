#include "cli/ResumePoint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>
#include <utility>

#include "common/FileError.h"
#include "engine/OutputFiles.h"
#include "engine/UrlListReader.h"
#include "http/TransportErrors.h"

namespace qm {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

// A file descriptor closed on every way out.
class Descriptor {
 public:
  Descriptor(const std::string& path, int flags) : path_(path), fd_(::open(path.c_str(), flags | O_CLOEXEC)) {
    if (fd_ < 0) throw FileError("open", path, errno);
  }
  ~Descriptor() { ::close(fd_); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  // Up to `size` bytes at `offset`; fewer only at the end.
  std::string ReadAt(off_t offset, std::size_t size) const {
    std::string data(size, '\0');
    std::size_t got = 0;
    while (got < size) {
      const ssize_t n = ::pread(fd_, data.data() + got, size - got, offset + static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw FileError("read", path_, errno);
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    data.resize(got);
    return data;
  }

 private:
  std::string path_;
  int fd_;
};

// The whole lines of a file: how many, where they end and where the last one begins.
struct Lines {
  std::size_t Count = 0;
  off_t WholeEnd = 0;   // just after the last LF; bytes after it are a line cut short
  off_t LastStart = 0;  // where the last whole line begins
  off_t Size = 0;
};

// Calls onLine (when given) for each whole line, without its LF.
Lines ScanLines(const std::string& path, const std::function<void(const std::string&)>& onLine = {}) {
  Descriptor file(path, O_RDONLY);
  Lines lines;
  std::string pending;  // the current line so far, kept only for onLine
  for (off_t offset = 0;;) {
    const std::string chunk = file.ReadAt(offset, kChunk);
    if (chunk.empty()) break;
    std::size_t begin = 0;
    for (std::size_t lf; (lf = chunk.find('\n', begin)) != std::string::npos; begin = lf + 1) {
      ++lines.Count;
      lines.LastStart = lines.WholeEnd;
      lines.WholeEnd = offset + static_cast<off_t>(lf + 1);
      if (onLine) {
        pending.append(chunk, begin, lf - begin);
        onLine(pending);
        pending.clear();
      }
    }
    if (onLine) pending.append(chunk, begin, std::string::npos);
    offset += static_cast<off_t>(chunk.size());
    lines.Size = offset;
  }
  return lines;
}

void CutTo(const std::string& path, off_t size) {
  while (::truncate(path.c_str(), size) != 0)
    if (errno != EINTR) throw FileError("write", path, errno);
}

// A URL as the records hold it: JSON, with bytes that are no UTF-8 as U+FFFD.
std::string RecordedForm(const std::string& url) {
  return nlohmann::json(url).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string Quoted(const std::string& path) {
  return "\"" + path + "\"";
}

// The records of the job: row -> its URL's recorded form (hashed), and a count per outcome.
struct Records {
  std::unordered_map<std::int32_t, std::size_t> UrlByRow;
  std::map<std::string, std::size_t> PerOutcome;
  std::int32_t HighestRow = 0;
  Lines Shape;
};

Records ReadRecords(const std::string& path) {
  Records records;
  std::size_t lineNumber = 0;
  records.Shape = ScanLines(path, [&](const std::string& line) {
    ++lineNumber;
    const auto refuse = [&](const std::string& why) {
      throw ResumeRefused("line " + std::to_string(lineNumber) + " of " + Quoted(path) + " " + why);
    };
    const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
    if (!record.is_object() || !record.contains("row") || !record["row"].is_number_integer() ||
        !record.contains("url") || !record["url"].is_string() || !record.contains("outcome") ||
        !record["outcome"].is_string())
      refuse("is no record of a link (url, row, outcome)");
    const auto row = record["row"].get<std::int64_t>();
    if (row < 1 || row > INT32_MAX) refuse("names row " + std::to_string(row));
    const auto r = static_cast<std::int32_t>(row);
    if (!records.UrlByRow.emplace(r, std::hash<std::string>{}(RecordedForm(record["url"].get<std::string>())))
             .second)
      refuse("records row " + std::to_string(r) + " a second time");
    ++records.PerOutcome[record["outcome"].get<std::string>()];
    records.HighestRow = std::max(records.HighestRow, r);
  });
  return records;
}

// A result file with one line more than its outcome's records: the line whose record a
// crash kept from being written.
struct Unrecorded {
  std::string Path;
  std::string Url;  // the line without its CR LF
  off_t Start = 0;
};

}  // namespace

ResumePoint PrepareResume(const std::string& recordsPath, const std::string& listFile,
                          const std::string& resultListPath) {
  ResumePoint point;
  const auto results = ExistingResultFiles(resultListPath);
  struct stat st {};
  if (::stat(recordsPath.c_str(), &st) != 0) {
    if (errno != ENOENT) throw FileError("open", recordsPath, errno);
    // A new job: its result files must be its own, or the records could not tell them.
    if (!results.empty())
      throw ResumeRefused(Quoted(recordsPath) + " is not there, but result files of this list are (" +
                          Quoted(results.front().second) + "): --fresh removes them");
    const int fd = ::open(recordsPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) throw FileError("open", recordsPath, errno);
    ::close(fd);
    return point;
  }
  if (!S_ISREG(st.st_mode)) throw FileError("open", recordsPath, "not a regular file");

  const Records records = ReadRecords(recordsPath);

  // Each result file against the records of its outcome.
  std::vector<std::pair<std::string, off_t>> cuts;  // lines cut short: the file, its whole size
  std::optional<Unrecorded> unrecorded;
  std::map<std::string, std::size_t> unmatched = records.PerOutcome;
  for (const auto& [status, path] : results) {
    const Lines lines = ScanLines(path);
    if (lines.WholeEnd < lines.Size) cuts.emplace_back(path, lines.WholeEnd);
    const std::size_t recorded = unmatched[status];
    unmatched.erase(status);
    if (lines.Count == recorded) continue;
    if (lines.Count != recorded + 1 || unrecorded)
      throw ResumeRefused(Quoted(path) + " holds " + std::to_string(lines.Count) + " lines, and " +
                          Quoted(recordsPath) + " " + std::to_string(recorded) + " records of " + status +
                          ": they are not of one job");
    std::string line =
        Descriptor(path, O_RDONLY)
            .ReadAt(lines.LastStart, static_cast<std::size_t>(lines.WholeEnd - lines.LastStart));
    line.erase(line.size() - (line.size() >= 2 && line[line.size() - 2] == '\r' ? 2 : 1));
    unrecorded = Unrecorded{path, line, lines.LastStart};
  }
  for (const auto& [status, count] : unmatched)
    if (count > 0)
      throw ResumeRefused(Quoted(recordsPath) + " holds " + std::to_string(count) + " records of " + status +
                          ", but there is no result file of them: they are not of one job");

  // Each record against the list's row it names; the unrecorded line must be one of the
  // list's rows that are not recorded.
  UrlListReader list(kMaxRequestBytes + 1);
  list.Open(listFile);
  std::int32_t row = 0;
  bool unrecordedFound = false;
  point.DoneRows.assign(static_cast<std::size_t>(records.HighestRow) + 1, false);
  while (row < records.HighestRow || (unrecorded && !unrecordedFound)) {
    if (!list.ReadLine()) break;
    ++row;
    const std::string url = ReaderLineUrl(list);
    const auto recorded = records.UrlByRow.find(row);
    if (recorded == records.UrlByRow.end()) {
      unrecordedFound = unrecordedFound || (unrecorded && !url.empty() && url == unrecorded->Url);
      continue;
    }
    if (std::hash<std::string>{}(RecordedForm(url)) != recorded->second)
      throw ResumeRefused("row " + std::to_string(row) + " of " + Quoted(listFile) + " is not the URL " +
                          Quoted(recordsPath) + " records for it: the records are another list's");
    point.DoneRows[static_cast<std::size_t>(row)] = true;
  }
  list.Close();
  if (row < records.HighestRow)
    throw ResumeRefused(Quoted(recordsPath) + " records row " + std::to_string(records.HighestRow) +
                        ", but " + Quoted(listFile) + " has " + std::to_string(row) +
                        " rows: the records are another list's");
  if (unrecorded && !unrecordedFound)
    throw ResumeRefused(Quoted(unrecorded->Path) + " ends in a line that no row of " + Quoted(listFile) +
                        " left to check holds: the result files are not of these records");

  // Every check has passed: the repairs, each of which a later resume would make again.
  if (records.Shape.WholeEnd < records.Shape.Size) {
    CutTo(recordsPath, records.Shape.WholeEnd);
    point.Repairs.push_back("a record cut short was taken back from " + Quoted(recordsPath));
  }
  for (const auto& [path, size] : cuts) {
    CutTo(path, size);
    point.Repairs.push_back("a line cut short was taken back from " + Quoted(path));
  }
  if (unrecorded) {
    CutTo(unrecorded->Path, unrecorded->Start);
    point.Repairs.push_back("the line of " + unrecorded->Url + " was taken back from " +
                            Quoted(unrecorded->Path) +
                            ": its record was never written, and it is checked again");
  }
  point.Recorded = records.UrlByRow.size();
  point.RecordedOutcomes = records.PerOutcome;
  return point;
}

}  // namespace qm
