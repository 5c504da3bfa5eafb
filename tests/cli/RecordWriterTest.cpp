// The records per link: what a reader of the JSON lines or the CSV gets back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "cli/RecordWriter.h"
#include "tests/support/TestFiles.h"

namespace qm {
namespace {

// What the exchange told: the reason phrase of an answer, or the error without one.
struct Told {
  std::string StatusText, ErrorText, Location;
  std::int64_t ElapsedMs = -1;
  OutcomeKind Kind = OutcomeKind::Other;  // of a failure
};

// A record whose outcome is made as an exchange makes it: "error" is no answer.
LinkRecord Record(std::string url, const std::string& status, Told told) {
  LinkRecord record;
  record.Url = std::move(url);
  record.Row = 7;
  const std::chrono::milliseconds elapsed(told.ElapsedMs);
  record.Outcome = status == "error" ? LinkOutcome::Failure({told.Kind, std::move(told.ErrorText)}, elapsed)
                                     : LinkOutcome::Answer(std::stoi(status), std::move(told.StatusText),
                                                           std::move(told.Location), elapsed);
  record.Worker = 3;
  return record;
}

TEST(Records, JsonLinesReadBackAsWritten) {
  struct Case {
    const char* What;
    LinkRecord Record;
    nlohmann::json Expected;
  };
  const std::vector<Case> cases = {
      {"an answer",
       Record("http://a.test/x?q=\"1\"", "200", {"OK", "", "", 12}),
       {{"url", "http://a.test/x?q=\"1\""},
        {"row", 7},
        {"outcome", "200"},
        {"status_text", "OK"},
        {"elapsed_ms", 12},
        {"worker", 3},
        {"status", 200},
        {"kind", "answered"}}},
      {"a redirect names its target",
       Record("http://a.test/", "301", {"Moved", "", "/b\\c", 4}),
       {{"url", "http://a.test/"},
        {"row", 7},
        {"outcome", "301"},
        {"status_text", "Moved"},
        {"location", "/b\\c"},
        {"elapsed_ms", 4},
        {"worker", 3},
        {"status", 301},
        {"kind", "answered"}}},
      {"a Location on a 200 is not a redirect",
       Record("http://a.test/", "200", {"OK", "", "/b", 4}),
       {{"url", "http://a.test/"},
        {"row", 7},
        {"outcome", "200"},
        {"status_text", "OK"},
        {"elapsed_ms", 4},
        {"worker", 3},
        {"status", 200},
        {"kind", "answered"}}},
      {"no answer gives its reason",
       Record("http://a.test/\t", "error", {"", "Connection refused", "", 1, OutcomeKind::Refused}),
       {{"url", "http://a.test/\t"},
        {"row", 7},
        {"outcome", "error"},
        {"status_text", ""},
        {"error", "Connection refused"},
        {"elapsed_ms", 1},
        {"worker", 3},
        {"status", nullptr},
        {"kind", "refused"}}},
      {"an answer without a status line has status 0, not none",
       Record("http://a.test/", "0", {"", "", "", 2}),
       {{"url", "http://a.test/"},
        {"row", 7},
        {"outcome", "0"},
        {"status_text", ""},
        {"elapsed_ms", 2},
        {"worker", 3},
        {"status", 0},
        {"kind", "answered"}}},
      {"UTF-8 stays, other bytes become U+FFFD",
       Record("http://b\xC3\xBC"
              "cher.test/\xFF",
              "200", {"OK", "", "", 0}),
       {{"url",
         "http://b\xC3\xBC"
         "cher.test/\xEF\xBF\xBD"},
        {"row", 7},
        {"outcome", "200"},
        {"status_text", "OK"},
        {"elapsed_ms", 0},
        {"worker", 3},
        {"status", 200},
        {"kind", "answered"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string line = JsonRecord(c.Record);
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(nlohmann::json::parse(line), c.Expected) << line;
    // The keys in a fixed order: today's first, as before the new ones, which follow.
    std::vector<std::string> keys, expectedKeys;
    const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(line);
    for (const auto& item : ordered.items()) keys.push_back(item.key());
    for (const char* key : {"url", "row", "outcome", "status_text", "error", "location", "elapsed_ms",
                            "worker", "status", "kind"})
      if (c.Expected.contains(key)) expectedKeys.push_back(key);
    EXPECT_EQ(keys, expectedKeys) << line;
  }
}

// Every kind of outcome has its name in the records, each its own, and the schema's list
// of kinds is exactly these. The names are what readers match on: none may change.
TEST(Records, EveryKindHasItsOwnFixedName) {
  const std::map<OutcomeKind, std::string> expected = {
      {OutcomeKind::Answered, "answered"},
      {OutcomeKind::NameNotFound, "name_not_found"},
      {OutcomeKind::NameServerFailure, "name_server_failure"},
      {OutcomeKind::Refused, "refused"},
      {OutcomeKind::Unreachable, "unreachable"},
      {OutcomeKind::TimedOut, "timed_out"},
      {OutcomeKind::TotalTimeExceeded, "total_time_exceeded"},
      {OutcomeKind::Reset, "reset"},
      {OutcomeKind::Tls, "tls"},
      {OutcomeKind::MalformedAnswer, "malformed_answer"},
      {OutcomeKind::TooLarge, "too_large"},
      {OutcomeKind::BadUrl, "bad_url"},
      {OutcomeKind::LocalShortage, "local_shortage"},
      {OutcomeKind::Aborted, "aborted"},
      {OutcomeKind::Proxy, "proxy"},
      {OutcomeKind::Other, "other"},
  };
  // Other is the enum's last value: every value before it is a kind.
  std::set<std::string> names;
  for (int k = 0; k <= static_cast<int>(OutcomeKind::Other); ++k) {
    const auto kind = static_cast<OutcomeKind>(k);
    SCOPED_TRACE(OutcomeKindName(kind));
    const std::string name = RecordKindName(kind);
    ASSERT_EQ(expected.count(kind), 1u) << "a kind without its name in this table: " << name;
    EXPECT_EQ(name, expected.at(kind));
    EXPECT_TRUE(names.insert(name).second) << name << " names two kinds";
  }
  EXPECT_EQ(names.size(), expected.size());

  std::ifstream file(QM_RECORD_SCHEMA);
  ASSERT_TRUE(file) << QM_RECORD_SCHEMA;
  const nlohmann::json schema = nlohmann::json::parse(file);
  const auto listed = schema.at("properties").at("kind").at("enum").get<std::vector<std::string>>();
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), names);
  EXPECT_EQ(listed.size(), names.size()) << "a kind listed twice";
}

TEST(Records, CsvQuotesWhatWouldSplitAField) {
  // The columns of old first, where a reader that counts them finds them; the new ones after.
  EXPECT_EQ(std::string(kCsvHeader),
            "url,row,outcome,status_text,error,location,elapsed_ms,worker,status,kind");
  EXPECT_EQ(CsvRecord(Record("http://a.test/x,y", "302", {"Found \"it\"", "", "/n\r\new", 9})),
            "\"http://a.test/x,y\",7,302,\"Found \"\"it\"\"\",,\"/n\r\new\",9,3,302,answered");
  EXPECT_EQ(CsvRecord(Record("http://a.test/", "error",
                             {"", "Connection timed out", "/ignored", 5000, OutcomeKind::TimedOut})),
            "http://a.test/,7,error,,Connection timed out,,5000,3,,timed_out");
}

// A text cell that a spreadsheet would run as a formula is text with a "'" before it, and
// quoted; the same character further in, and the number cells, stay as they are.
TEST(Records, CsvGuardsCellsThatWouldRunAsFormulas) {
  struct Case {
    const char* What;
    LinkRecord Record;
    std::string Expected;
  };
  const std::vector<Case> cases = {
      {"a reason phrase with a formula",
       Record("http://a.test/", "200", {"=HYPERLINK(\"http://evil\",\"x\")", "", "", 1}),
       "http://a.test/,7,200,\"'=HYPERLINK(\"\"http://evil\"\",\"\"x\"\")\",,,1,3,200,answered"},
      {"plus", Record("http://a.test/", "200", {"+1", "", "", 1}),
       "http://a.test/,7,200,\"'+1\",,,1,3,200,answered"},
      {"minus", Record("http://a.test/", "200", {"-2+3", "", "", 1}),
       "http://a.test/,7,200,\"'-2+3\",,,1,3,200,answered"},
      {"at", Record("http://a.test/", "200", {"@SUM(A1)", "", "", 1}),
       "http://a.test/,7,200,\"'@SUM(A1)\",,,1,3,200,answered"},
      {"tab", Record("http://a.test/", "200", {"\tx", "", "", 1}),
       "http://a.test/,7,200,\"'\tx\",,,1,3,200,answered"},
      {"carriage return", Record("http://a.test/", "200", {"\rx", "", "", 1}),
       "http://a.test/,7,200,\"'\rx\",,,1,3,200,answered"},
      {"a URL", Record("=cmd|'/C calc'!A0", "error", {"", "Host not found", "", 0}),
       "\"'=cmd|'/C calc'!A0\",7,error,,Host not found,,0,3,,other"},
      {"a URL with user info only", Record("@a.test/x", "200", {"OK", "", "", 1}),
       "\"'@a.test/x\",7,200,OK,,,1,3,200,answered"},
      {"an error text", Record("http://a.test/", "error", {"", "-x", "", 1}),
       "http://a.test/,7,error,,\"'-x\",,1,3,,other"},
      {"a redirect target", Record("http://a.test/", "301", {"Moved", "", "+x", 1}),
       "http://a.test/,7,301,Moved,,\"'+x\",1,3,301,answered"},
      {"further in, no formula", Record("http://a.test/?a=b", "200", {"O=K", "", "", 1}),
       "http://a.test/?a=b,7,200,O=K,,,1,3,200,answered"},
      {"a number cell below zero is a number", Record("http://a.test/", "200", {"OK", "", "", -1}),
       "http://a.test/,7,200,OK,,,-1,3,200,answered"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(CsvRecord(c.Record), c.Expected);
  }
}

// The CSV holds the text the JSON holds: UTF-8 as it is, U+FFFD for other bytes, in every
// text cell.
TEST(Records, CsvHoldsUtf8AsTheJsonDoes) {
  const LinkRecord record = Record(
      "http://b\xC3\xBC"
      "cher.test/\xFF\xC3",
      "200", {"\xE2\x82 ok", "", "", 0});
  const nlohmann::json json = nlohmann::json::parse(JsonRecord(record));
  const std::string url = json.at("url");
  EXPECT_EQ(url,
            "http://b\xC3\xBC"
            "cher.test/\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(CsvRecord(record),
            url + ",7,200," + json.at("status_text").get<std::string>() + ",,,0,3,200,answered");
  EXPECT_EQ(Utf8Repaired("\xE2\x82 ok"), "\xEF\xBF\xBD ok");
  EXPECT_EQ(Utf8Repaired("plain"), "plain");
}

// Each record is a whole line in the file as soon as it is written; a CSV file starts with
// its header; a file that cannot be written fails the write.
TEST(Records, WriterWritesWholeLinesAtOnce) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* memory = open_memstream(&text, &size);
  ASSERT_NE(memory, nullptr);
  {
    RecordWriter csv(RecordFormat::Csv, memory);
    EXPECT_EQ(std::string(text, size), std::string(kCsvHeader) + "\r\n");
    csv.Write(Record("http://a.test/", "200", {"OK", "", "", 1}));
    EXPECT_EQ(std::string(text, size),
              std::string(kCsvHeader) + "\r\nhttp://a.test/,7,200,OK,,,1,3,200,answered\r\n");
  }
  std::fclose(memory);
  std::free(text);

  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  RecordWriter json(RecordFormat::Jsonl, full);
  try {
    json.Write(Record("http://a.test/", "200", {}));
    ADD_FAILURE() << "no error";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENOSPC);
  }
  std::fclose(full);
}

// A file that fills up in the middle of a record (here the file size limit, which fails a
// write as a full disk does) keeps its whole records only, also after it is closed: a
// reader of the file never meets a line cut short.
TEST(Records, AFullFileKeepsItsWholeRecordsOnly) {
  test::TempDir dir;
  const std::string path = dir / "records.csv";
  const std::string header = std::string(kCsvHeader) + "\r\n";
  const std::string line = "http://a.test/,7,200,OK,,,1,3,200,answered\r\n";
  struct sigaction oldAction {};
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &oldAction);  // the write fails with EFBIG instead
  rlimit oldLimit{};
  ::getrlimit(RLIMIT_FSIZE, &oldLimit);
  std::FILE* file = std::fopen(path.c_str(), "we");
  ASSERT_NE(file, nullptr);
  {
    const rlimit limit{header.size() + line.size() + line.size() / 2, oldLimit.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    RecordWriter csv(RecordFormat::Csv, file);
    csv.Write(Record("http://a.test/", "200", {"OK", "", "", 1}));
    EXPECT_THROW(csv.Write(Record("http://a.test/", "200", {"OK", "", "", 1})), std::system_error);
  }
  // Room again (a file removed elsewhere) before the close flushes what is left.
  ::setrlimit(RLIMIT_FSIZE, &oldLimit);
  sigaction(SIGXFSZ, &oldAction, nullptr);
  std::fclose(file);
  EXPECT_EQ(test::ReadBytes(path), header + line);
}

}  // namespace
}  // namespace qm
