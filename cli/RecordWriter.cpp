#include "cli/RecordWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>

namespace qm {

namespace {

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

bool IsRedirect(const std::string& status) {
  return status.size() == 3 && status[0] == '3';
}

}  // namespace

const char* const kCsvHeader = "url,row,outcome,status_text,error,location,elapsed_ms,worker";

std::string JsonRecord(const LinkRecord& record) {
  // Keys in the order they are set, as a reader of the file expects to see them.
  nlohmann::ordered_json json;
  json["url"] = record.Url;
  json["row"] = record.Row;
  json["outcome"] = record.Status;
  json["status_text"] = record.Details.StatusText;
  if (!record.Details.ErrorText.empty()) json["error"] = record.Details.ErrorText;
  if (IsRedirect(record.Status) && !record.Details.Location.empty())
    json["location"] = record.Details.Location;
  json["elapsed_ms"] = record.Details.ElapsedMs;
  json["worker"] = record.Worker;
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string CsvRecord(const LinkRecord& record) {
  return CsvField(record.Url) + "," + std::to_string(record.Row) + "," + CsvField(record.Status) + "," +
         CsvField(record.Details.StatusText) + "," + CsvField(record.Details.ErrorText) + "," +
         CsvField(IsRedirect(record.Status) ? record.Details.Location : std::string()) + "," +
         std::to_string(record.Details.ElapsedMs) + "," + std::to_string(record.Worker);
}

RecordWriter::RecordWriter(RecordFormat format, std::FILE* file) : format_(format), file_(file) {
  if (format_ == RecordFormat::Csv) WriteLine(kCsvHeader);
}

void RecordWriter::Write(const LinkRecord& record) {
  if (format_ == RecordFormat::Jsonl) WriteLine(JsonRecord(record));
  if (format_ == RecordFormat::Csv) WriteLine(CsvRecord(record));
}

void RecordWriter::WriteLine(const std::string& line) {
  // JSON lines end in LF; CSV lines in CR LF, as RFC 4180 has them.
  const std::string data = line + (format_ == RecordFormat::Csv ? "\r\n" : "\n");
  // Each record is flushed, so the descriptor's offset is where this one starts.
  const int fd = ::fileno(file_);
  const off_t start = fd >= 0 ? ::lseek(fd, 0, SEEK_CUR) : -1;  // -1 on a pipe
  if (std::fwrite(data.data(), 1, data.size(), file_) == data.size() && std::fflush(file_) == 0) return;
  const int error = errno;
  // A full disk took part of the record: a reader of the file (jq) must not meet a line cut
  // short. (glibc drops what a failed write left in the buffer.) A file opened to append
  // (">>") may hold others' lines after it: that one is left as it is.
  struct stat st {};
  if (start >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > start &&
      (::fcntl(fd, F_GETFL) & O_APPEND) == 0)
    (void)!::ftruncate(fd, start);
  throw std::system_error(error, std::generic_category(), "Unable to write the records");
}

}  // namespace qm
