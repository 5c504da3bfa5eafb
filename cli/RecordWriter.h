#pragma once
// One record per collected link, as JSON lines or CSV, written whole and flushed as each
// link is recorded, so the records are complete however the run ends.
#include <cstdio>
#include <string>

#include "cli/RecordFormat.h"
#include "engine/LinkRecord.h"

namespace qm {

// The record's name of each kind of outcome ("answered", "name_not_found", ...): fixed, so
// that a reader can match on it; a new kind gets a new name and none is ever renamed.
const char* RecordKindName(OutcomeKind kind);

// A JSON object on one line, without its line end: "url", "row", "outcome",
// "status_text", "error" (only when there is one), "location" (only for a 3xx answer that
// names one), "elapsed_ms", "worker", "status" (the status code, null without an answer),
// "kind". Bytes that are no UTF-8 become U+FFFD.
std::string JsonRecord(const LinkRecord& record);

// The text with every byte that is no UTF-8 replaced by U+FFFD, as JsonRecord does it.
std::string Utf8Repaired(const std::string& text);

// The CSV columns, the JSON's in its order (a record without an answer has an empty
// status cell), and one record in them (RFC 4180 quoting), without the line end. A text
// cell holds UTF-8 as JsonRecord does; one that begins with "=", "+", "-", "@", a tab or a
// CR gets a "'" before it and is quoted, so no spreadsheet runs it as a formula.
extern const char* const kCsvHeader;
std::string CsvRecord(const LinkRecord& record);

class RecordWriter {
 public:
  // `file` is not owned and must outlive the writer. A CSV file starts with its header.
  RecordWriter(RecordFormat format, std::FILE* file);
  // Throws std::system_error with the system's error when the record cannot be written
  // whole; a regular file is then cut back to its whole records.
  void Write(const LinkRecord& record);

 private:
  void WriteLine(const std::string& line);

  RecordFormat format_;
  std::FILE* file_;
};

}  // namespace qm
