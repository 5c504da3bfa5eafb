// The records per link: what a reader of the JSON lines or the CSV gets back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "cli/RecordWriter.h"
#include "tests/support/TestFiles.h"

namespace qm {
namespace {

// What the exchange told: the reason phrase of an answer, or the error without one.
struct Told {
  std::string StatusText, ErrorText, Location;
  std::int64_t ElapsedMs = -1;
};

// A record whose outcome is made as an exchange makes it: "error" is no answer.
LinkRecord Record(std::string url, const std::string& status, Told told) {
  LinkRecord record;
  record.Url = std::move(url);
  record.Row = 7;
  const std::chrono::milliseconds elapsed(told.ElapsedMs);
  record.Outcome = status == "error"
                       ? LinkOutcome::Failure({OutcomeKind::Other, std::move(told.ErrorText)}, elapsed)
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
        {"worker", 3}}},
      {"a redirect names its target",
       Record("http://a.test/", "301", {"Moved", "", "/b\\c", 4}),
       {{"url", "http://a.test/"},
        {"row", 7},
        {"outcome", "301"},
        {"status_text", "Moved"},
        {"location", "/b\\c"},
        {"elapsed_ms", 4},
        {"worker", 3}}},
      {"a Location on a 200 is not a redirect",
       Record("http://a.test/", "200", {"OK", "", "/b", 4}),
       {{"url", "http://a.test/"},
        {"row", 7},
        {"outcome", "200"},
        {"status_text", "OK"},
        {"elapsed_ms", 4},
        {"worker", 3}}},
      {"no answer gives its reason",
       Record("http://a.test/\t", "error", {"", "Connection refused", "", 1}),
       {{"url", "http://a.test/\t"},
        {"row", 7},
        {"outcome", "error"},
        {"status_text", ""},
        {"error", "Connection refused"},
        {"elapsed_ms", 1},
        {"worker", 3}}},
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
        {"worker", 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string line = JsonRecord(c.Record);
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(nlohmann::json::parse(line), c.Expected) << line;
    // The keys in a fixed order, url first, worker last.
    EXPECT_EQ(line.rfind("{\"url\":", 0), 0u) << line;
    EXPECT_NE(line.find("\"worker\":3}"), std::string::npos) << line;
  }
}

TEST(Records, CsvQuotesWhatWouldSplitAField) {
  EXPECT_EQ(std::string(kCsvHeader), "url,row,outcome,status_text,error,location,elapsed_ms,worker");
  EXPECT_EQ(CsvRecord(Record("http://a.test/x,y", "302", {"Found \"it\"", "", "/n\r\new", 9})),
            "\"http://a.test/x,y\",7,302,\"Found \"\"it\"\"\",,\"/n\r\new\",9,3");
  EXPECT_EQ(CsvRecord(Record("http://a.test/", "error", {"", "Connection timed out", "/ignored", 5000})),
            "http://a.test/,7,error,,Connection timed out,,5000,3");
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
       "http://a.test/,7,200,\"'=HYPERLINK(\"\"http://evil\"\",\"\"x\"\")\",,,1,3"},
      {"plus", Record("http://a.test/", "200", {"+1", "", "", 1}), "http://a.test/,7,200,\"'+1\",,,1,3"},
      {"minus", Record("http://a.test/", "200", {"-2+3", "", "", 1}), "http://a.test/,7,200,\"'-2+3\",,,1,3"},
      {"at", Record("http://a.test/", "200", {"@SUM(A1)", "", "", 1}),
       "http://a.test/,7,200,\"'@SUM(A1)\",,,1,3"},
      {"tab", Record("http://a.test/", "200", {"\tx", "", "", 1}), "http://a.test/,7,200,\"'\tx\",,,1,3"},
      {"carriage return", Record("http://a.test/", "200", {"\rx", "", "", 1}),
       "http://a.test/,7,200,\"'\rx\",,,1,3"},
      {"a URL", Record("=cmd|'/C calc'!A0", "error", {"", "Host not found", "", 0}),
       "\"'=cmd|'/C calc'!A0\",7,error,,Host not found,,0,3"},
      {"a URL with user info only", Record("@a.test/x", "200", {"OK", "", "", 1}),
       "\"'@a.test/x\",7,200,OK,,,1,3"},
      {"an error text", Record("http://a.test/", "error", {"", "-x", "", 1}),
       "http://a.test/,7,error,,\"'-x\",,1,3"},
      {"a redirect target", Record("http://a.test/", "301", {"Moved", "", "+x", 1}),
       "http://a.test/,7,301,Moved,,\"'+x\",1,3"},
      {"further in, no formula", Record("http://a.test/?a=b", "200", {"O=K", "", "", 1}),
       "http://a.test/?a=b,7,200,O=K,,,1,3"},
      {"a number cell below zero is a number", Record("http://a.test/", "200", {"OK", "", "", -1}),
       "http://a.test/,7,200,OK,,,-1,3"},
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
  EXPECT_EQ(CsvRecord(record), url + ",7,200," + json.at("status_text").get<std::string>() + ",,,0,3");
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
    EXPECT_EQ(std::string(text, size), std::string(kCsvHeader) + "\r\nhttp://a.test/,7,200,OK,,,1,3\r\n");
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
  const std::string line = "http://a.test/,7,200,OK,,,1,3\r\n";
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
