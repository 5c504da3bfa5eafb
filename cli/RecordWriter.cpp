#include "cli/RecordWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <string_view>
#include <system_error>

namespace qm {

namespace {

// A spreadsheet reads a cell that begins so as a formula (CWE-1236); a single quote before
// it makes the cell text, and the quotes keep it one cell.
bool LooksLikeFormula(const std::string& text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
}

// A text cell: UTF-8 as the JSON holds it, guarded, quoted as RFC 4180 has it.
std::string CsvField(const std::string& raw) {
  const bool formula = LooksLikeFormula(raw);
  const std::string text = (formula ? "'" : "") + Utf8Repaired(raw);
  if (!formula && text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// The answer's reason phrase, or why there is none: each in its own field.
std::string StatusText(const LinkOutcome& outcome) {
  return outcome.Answered() ? outcome.Text : std::string();
}
std::string ErrorText(const LinkOutcome& outcome) {
  return outcome.Answered() ? std::string() : outcome.Text;
}

}  // namespace

const char* RecordKindName(OutcomeKind kind) {
  // Not OutcomeKindName's texts, which are for people and may change with them.
  switch (kind) {
    case OutcomeKind::Answered:
      return "answered";
    case OutcomeKind::NameNotFound:
      return "name_not_found";
    case OutcomeKind::NameServerFailure:
      return "name_server_failure";
    case OutcomeKind::Refused:
      return "refused";
    case OutcomeKind::Unreachable:
      return "unreachable";
    case OutcomeKind::TimedOut:
      return "timed_out";
    case OutcomeKind::TotalTimeExceeded:
      return "total_time_exceeded";
    case OutcomeKind::Reset:
      return "reset";
    case OutcomeKind::Tls:
      return "tls";
    case OutcomeKind::MalformedAnswer:
      return "malformed_answer";
    case OutcomeKind::TooLarge:
      return "too_large";
    case OutcomeKind::BadUrl:
      return "bad_url";
    case OutcomeKind::LocalShortage:
      return "local_shortage";
    case OutcomeKind::Aborted:
      return "aborted";
    case OutcomeKind::Proxy:
      return "proxy";
    case OutcomeKind::Other:
      break;
  }
  return "other";
}

std::string Utf8Repaired(const std::string& text) {
  // Plain ASCII, nearly every cell, needs no pass.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return text;
  // The JSON writer's own replacement, so both formats hold the same text.
  const std::string quoted =
      nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return nlohmann::json::parse(quoted).get<std::string>();
}

// New columns go at the end, so that a reader that counts columns keeps its own.
const char* const kCsvHeader = "url,row,outcome,status_text,error,location,elapsed_ms,worker,status,kind";

std::string JsonRecord(const LinkRecord& record) {
  // Keys in the order they are set, as a reader of the file expects to see them.
  const LinkOutcome& outcome = record.Outcome;
  nlohmann::ordered_json json;
  json["url"] = record.Url;
  json["row"] = record.Row;
  json["outcome"] = outcome.Status();
  json["status_text"] = StatusText(outcome);
  if (const std::string error = ErrorText(outcome); !error.empty()) json["error"] = error;
  if (!outcome.Location.empty()) json["location"] = outcome.Location;
  json["elapsed_ms"] = outcome.Elapsed.count();
  json["worker"] = record.Worker;
  // New keys after the others, as the CSV has its new columns.
  json["status"] = outcome.StatusCode ? nlohmann::ordered_json(*outcome.StatusCode) : nullptr;
  json["kind"] = RecordKindName(outcome.Kind);
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string CsvRecord(const LinkRecord& record) {
  const LinkOutcome& outcome = record.Outcome;
  return CsvField(record.Url) + "," + std::to_string(record.Row) + "," + CsvField(outcome.Status()) + "," +
         CsvField(StatusText(outcome)) + "," + CsvField(ErrorText(outcome)) + "," +
         CsvField(outcome.Location) + "," + std::to_string(outcome.Elapsed.count()) + "," +
         std::to_string(record.Worker) + "," +
         (outcome.StatusCode ? std::to_string(*outcome.StatusCode) : std::string()) + "," +
         RecordKindName(outcome.Kind);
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
