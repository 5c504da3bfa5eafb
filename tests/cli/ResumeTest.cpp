// --resume: the result files and records a killed run leaves, brought back to one state,
// and a resumed job that holds every row once in its result files and once in its records.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/ResumePoint.h"
#include "common/FileError.h"
#include "tests/cli/ChildProcess.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestFiles.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr milliseconds kHang(60000);  // only catches a hang
constexpr const char* kStrace = "/usr/bin/strace";

// Answers "/404..." with 404, anything else with 200, each only when a ticket lets it go:
// requests beyond the tickets given stay in flight. Records the paths it was asked for.
class GatedServer {
 public:
  GatedServer() : server_([this](test::Connection& c) { Serve(c); }) {}
  ~GatedServer() { Allow(1 << 30); }  // held scripts end before the server waits for them

  std::string Url(const std::string& path) const { return server_.Url(path); }
  void Allow(int answers) {
    std::lock_guard lock(mutex_);
    tickets_ += answers;
    changed_.notify_all();
  }
  // No answer goes until Allow.
  void Shut() {
    std::lock_guard lock(mutex_);
    tickets_ = 0;
  }
  // Lets the requests held now go and waits until their scripts are done, so that they
  // take none of the answers allowed later (a killed run's links in flight).
  void EndHeld() {
    std::unique_lock lock(mutex_);
    tickets_ += held_;
    changed_.notify_all();
    changed_.wait_for(lock, kHang, [&] { return held_ == 0; });
    tickets_ = 0;
  }
  bool WaitForRequests(std::size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kHang, [&] { return paths_.size() >= n; });
  }
  std::vector<std::string> TakePaths() {
    std::lock_guard lock(mutex_);
    return std::exchange(paths_, {});
  }

 private:
  void Serve(test::Connection& c) {
    const std::string request = c.ReadRequest();
    if (request.empty()) return;
    const std::size_t begin = request.find(' ') + 1;
    const std::string path = request.substr(begin, request.find(' ', begin) - begin);
    {
      std::unique_lock lock(mutex_);
      paths_.push_back(path);
      ++held_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return tickets_ > 0; });
      --tickets_;
      --held_;
      changed_.notify_all();
    }
    const std::string code = path.find("/404") != std::string::npos ? "404" : "200";
    c.Send("HTTP/1.1 " + code + " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    c.Close();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  int tickets_ = 0;
  int held_ = 0;
  std::vector<std::string> paths_;
  test::LoopbackServer server_;  // last: ends first
};

// The job's list: a blank row and URLs that occur twice, so that a result file's last
// line alone cannot tell which row it stands for.
const std::vector<std::string> kPaths = {"/200/a", "/404/b", "",       "/200/a", "/200/c",
                                         "/404/d", "/200/e", "/404/b", "/200/f"};

struct Record {
  std::int32_t Row = 0;
  std::string Url, Outcome;
};

// The whole records of a file; a line cut short or no record fails the test.
std::vector<Record> ReadRecords(const fs::path& path) {
  const std::string bytes = test::ReadBytes(path);
  EXPECT_TRUE(bytes.empty() || bytes.back() == '\n') << path;
  std::vector<Record> records;
  for (const std::string& line : test::TextLines(bytes)) {
    const nlohmann::json json = nlohmann::json::parse(line, nullptr, false);
    EXPECT_TRUE(json.is_object()) << line;
    if (!json.is_object()) continue;
    records.push_back({json["row"].get<std::int32_t>(), json["url"].get<std::string>(),
                       json["outcome"].get<std::string>()});
  }
  return records;
}

// The lines of the result files in a folder by outcome, sorted; each file must end in CR LF.
std::map<std::string, std::multiset<std::string>> ResultLines(const fs::path& folder) {
  std::map<std::string, std::multiset<std::string>> results;
  if (!fs::exists(folder)) return results;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();  // urls-STATUS.txt
    const std::string bytes = test::ReadBytes(entry.path());
    EXPECT_TRUE(bytes.empty() ||
                bytes.substr(bytes.size() - std::min<std::size_t>(2, bytes.size())) == "\r\n")
        << name;
    const std::string status = name.substr(5, name.size() - 9);
    auto& lines = results[status];
    for (const std::string& line : test::TextLines(bytes)) lines.insert(line);
    if (lines.empty()) results.erase(status);
  }
  return results;
}

class ResumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(QM_CHECK_PROGRAM, program_);
    std::string text;
    for (const std::string& path : kPaths) text += (path.empty() ? "" : server_.Url(path)) + "\n";
    test::WriteBytes(list_, text);
  }

  test::ChildProcess::Options Command(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {program_, "-q", "--slots", "3", "--output-dir", out_.string(),
                                         "--resume", records_.string(), list_.string()});
    return {arguments, dir_.Path().string(), false, 0, {"XDG_CONFIG_HOME=" + dir_ / "config"}, std::nullopt};
  }
  // Strace's arguments that kill the program with SIGKILL at its Nth call of `call` on
  // the job's files (the records and the result files of both outcomes).
  std::vector<std::string> KillAt(const std::string& call, int n) const {
    std::vector<std::string> args = {"-f", "-qq", "-o", "/dev/null"};
    for (const fs::path& path : {records_, out_ / "urls-200.txt", out_ / "urls-404.txt"})
      args.insert(args.end(), {"-P", path.string()});
    args.insert(args.end(),
                {"-e", "trace=" + call, "-e", "inject=" + call + ":signal=KILL:when=" + std::to_string(n)});
    return args;
  }
  test::ChildProcess::Options Traced(const std::vector<std::string>& straceArguments) const {
    test::ChildProcess::Options options = Command({});
    options.Argv.insert(options.Argv.begin(), straceArguments.begin(), straceArguments.end());
    options.Argv.insert(options.Argv.begin(), kStrace);
    // LeakSanitizer cannot run under a tracer and would end the traced program itself.
    options.Environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    return options;
  }

  // The rows the list checks, by row number.
  std::map<std::int32_t, std::string> ListRows() const {
    std::map<std::int32_t, std::string> rows;
    for (std::size_t k = 0; k < kPaths.size(); ++k)
      if (!kPaths[k].empty()) rows[static_cast<std::int32_t>(k + 1)] = server_.Url(kPaths[k]);
    return rows;
  }

  // Every row of the list once in the records, with its URL and its outcome, and each
  // result file holding exactly the URLs of its outcome's records.
  void ExpectEveryRowOnce() const {
    const std::vector<Record> records = ReadRecords(records_);
    std::map<std::int32_t, std::string> recorded;
    std::map<std::string, std::multiset<std::string>> byOutcome;
    for (const Record& r : records) {
      EXPECT_TRUE(recorded.emplace(r.Row, r.Url).second) << "row " << r.Row << " recorded twice";
      EXPECT_EQ(r.Outcome, r.Url.find("/404") != std::string::npos ? "404" : "200") << r.Url;
      byOutcome[r.Outcome].insert(r.Url);
    }
    EXPECT_EQ(recorded, ListRows());
    EXPECT_EQ(ResultLines(out_), byOutcome);
  }

  // Waits until the records hold n whole records (a file written, read as it grows).
  bool WaitForRecords(std::size_t n) const {
    const auto end = std::chrono::steady_clock::now() + kHang;
    while (std::chrono::steady_clock::now() < end) {
      const std::string bytes = test::ReadBytes(records_);
      if (static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) >= n) return true;
      std::this_thread::sleep_for(milliseconds(2));
    }
    return false;
  }

  test::TempDir dir_;
  std::string program_ = dir_ / "quillmark-check";
  fs::path list_ = dir_.Path() / "urls.txt";
  fs::path out_ = dir_.Path() / "out";
  fs::path records_ = dir_.Path() / "records.jsonl";
  GatedServer server_;
};

// A kill -9 between known events: after `answered` links were answered and recorded, with
// the next links in flight; then a resume checks exactly the rows not recorded.
TEST_F(ResumeTest, KillNineAtEachMomentThenResumeHoldsEveryRowOnce) {
  struct Case {
    const char* What;
    int Answered;       // links answered before the kill
    int AnsweredAgain;  // -1: the resume runs to its end; else it is killed too, after as many more
  };
  const std::vector<Case> cases = {
      {"before any answer", 0, -1},
      {"after one link", 1, -1},
      {"after half the links", 4, -1},
      {"after all but the last", 7, -1},
      {"after one link, and the resume after two more", 1, 2},
      {"before any answer, and the resume before any either", 0, 0},
  };
  const std::size_t rows = ListRows().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    fs::remove_all(out_);
    fs::remove(records_);
    server_.Shut();
    std::size_t recordedBefore = 0;
    for (const int answered : {c.Answered, c.AnsweredAgain}) {
      if (answered < 0) break;
      server_.TakePaths();
      server_.Allow(answered);
      test::ChildProcess child(Command({}));
      const std::size_t recorded = recordedBefore + static_cast<std::size_t>(answered);
      ASSERT_TRUE(WaitForRecords(recorded));
      // The freed slots are refilled: three links are in flight when the kill comes.
      ASSERT_TRUE(server_.WaitForRequests(std::min<std::size_t>(answered + 3, rows - recordedBefore)));
      child.Signal(SIGKILL);
      EXPECT_EQ(child.WaitForExit(kHang), 128 + SIGKILL);
      server_.EndHeld();
      EXPECT_EQ(ReadRecords(records_).size(), recorded);
      recordedBefore = recorded;
    }

    const std::vector<Record> before = ReadRecords(records_);
    std::multiset<std::string> unrecorded;
    for (const auto& [listRow, url] : ListRows()) {
      const auto row = listRow;  // a lambda cannot take a structured binding in clang 14
      if (std::none_of(before.begin(), before.end(), [&](const Record& r) { return r.Row == row; }))
        unrecorded.insert(url.substr(url.find('/', 7)));
    }
    server_.TakePaths();
    server_.Allow(1 << 20);
    const test::Finished resumed = test::RunToEnd(Command({}));
    EXPECT_EQ(resumed.Code, 2) << resumed.Err;  // the 404s, also those recorded before
    const std::vector<std::string> asked = server_.TakePaths();
    EXPECT_EQ(std::multiset<std::string>(asked.begin(), asked.end()), unrecorded);
    ExpectEveryRowOnce();
  }
}

// A kill at every write to the job's files, each followed by a resume that is itself
// killed at its first repair, then by a resume to the end: the state a kill leaves
// between any two writes, in any order the links end.
TEST_F(ResumeTest, KillAtEveryWriteAndRepairThenResumeHoldsEveryRowOnce) {
  if (::access(kStrace, X_OK) != 0 ||
      test::RunToEnd({{kStrace, "-qq", "-o", "/dev/null", "/bin/true"}, "/", false, 0, {}, std::nullopt})
              .Code != 0)
    GTEST_SKIP() << "strace cannot trace here";
  server_.Allow(1 << 30);
  int completedAt = 0;
  for (int n = 1; n <= 100 && completedAt == 0; ++n) {
    SCOPED_TRACE("killed at write " + std::to_string(n));
    fs::remove_all(out_);
    fs::remove(records_);
    const test::Finished killed = test::RunToEnd(Traced(KillAt("write", n)));
    if (killed.Code == 2) completedAt = n;  // no Nth write: the run ended whole
    ASSERT_TRUE(killed.Code == 128 + SIGKILL || killed.Code == 2) << killed.Err;
    const test::Finished repairKilled = test::RunToEnd(Traced(KillAt("truncate", 1)));
    ASSERT_TRUE(repairKilled.Code == 128 + SIGKILL || repairKilled.Code == 2) << repairKilled.Err;
    const test::Finished resumed = test::RunToEnd(Command({}));
    EXPECT_EQ(resumed.Code, 2) << resumed.Err;
    ExpectEveryRowOnce();
  }
  // A result line and a record per row, and a run without a kill.
  EXPECT_EQ(completedAt, 2 * static_cast<int>(ListRows().size()) + 1);
}

// Files as a crash leaves them, written by hand: what a resume takes back, and what it
// refuses without changing anything.
class ResumePointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteBytes(list_, "http://h/a\n\nHTTP://H/b  \nhttp://h/a\nhttp://h/c\n");
    fs::create_directory(out_);
  }
  static std::string Record(int row, const std::string& url, const std::string& outcome) {
    return nlohmann::json{{"url", url}, {"row", row}, {"outcome", outcome}}.dump() + "\n";
  }
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.Path()))
      if (entry.is_regular_file()) files[entry.path().string()] = test::ReadBytes(entry.path());
    return files;
  }

  test::TempDir dir_;
  fs::path list_ = dir_.Path() / "urls.txt";
  fs::path out_ = dir_.Path() / "out";
  std::string records_ = dir_ / "records.jsonl";
  std::string results_ = (out_ / "urls.txt").string();
  std::string ok_ = (out_ / "urls-200.txt").string();
  std::string missing_ = (out_ / "urls-404.txt").string();
};

TEST_F(ResumePointTest, TakesBackWhatACrashLeftBetweenWrites) {
  struct Case {
    const char* What;
    std::string Records, Ok, Missing;  // the records and the two result files as the crash left them
    std::set<int> Done;                // rows recorded
    std::string OkAfter, MissingAfter, RecordsAfter;
    std::size_t Repairs;
  };
  const std::string a1 = Record(1, "http://h/a", "200"), b3 = Record(3, "http://h/b", "404"),
                    a4 = Record(4, "http://h/a", "200");
  const std::vector<Case> cases = {
      {"whole",
       a1 + b3,
       "http://h/a\r\n",
       "http://h/b\r\n",
       {1, 3},
       "http://h/a\r\n",
       "http://h/b\r\n",
       a1 + b3,
       0},
      {"a result line without its record",
       a1 + b3,
       "http://h/a\r\nhttp://h/a\r\n",
       "http://h/b\r\n",
       {1, 3},
       "http://h/a\r\n",
       "http://h/b\r\n",
       a1 + b3,
       1},
      {"a result line cut short", a1, "http://h/a\r\nhttp://h/c\r", "", {1}, "http://h/a\r\n", "", a1, 1},
      {"a record cut short after its line",
       a1 + b3.substr(0, 10),
       "http://h/a\r\n",
       "http://h/b\r\n",
       {1},
       "http://h/a\r\n",
       "",
       a1,
       2},
      {"an outcome's first line without its record",
       a1,
       "http://h/a\r\n",
       "http://h/b\r\n",
       {1},
       "http://h/a\r\n",
       "",
       a1,
       1},
      {"the other row of a duplicate URL recorded",
       a4,
       "http://h/a\r\n",
       "",
       {4},
       "http://h/a\r\n",
       "",
       a4,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    test::WriteBytes(records_, c.Records);
    test::WriteBytes(ok_, c.Ok);
    test::WriteBytes(missing_, c.Missing);
    const ResumePoint point = PrepareResume(records_, list_.string(), results_);
    std::set<int> done;
    for (std::size_t row = 0; row < point.DoneRows.size(); ++row)
      if (point.DoneRows[row]) done.insert(static_cast<int>(row));
    EXPECT_EQ(done, c.Done);
    EXPECT_EQ(point.Recorded, c.Done.size());
    EXPECT_EQ(test::ReadBytes(ok_), c.OkAfter);
    EXPECT_EQ(test::ReadBytes(missing_), c.MissingAfter);
    EXPECT_EQ(test::ReadBytes(records_), c.RecordsAfter);
    EXPECT_EQ(point.Repairs.size(), c.Repairs);
  }
}

// Records as each version writes them: without status and kind (as before they came),
// with them, and with fields and a kind that a later version may add. A resume reads
// each, alone or mixed in one file.
TEST_F(ResumePointTest, ReadsRecordsOfEveryVersion) {
  const std::string before =
      R"({"url":"http://h/a","row":1,"outcome":"200","status_text":"OK","elapsed_ms":41,"worker":1})"
      "\n";
  const std::string now =
      R"({"url":"http://h/b","row":3,"outcome":"404","status_text":"Not Found","elapsed_ms":38,"worker":2,)"
      R"("status":404,"kind":"answered"})"
      "\n";
  const std::string failed =
      R"({"url":"http://h/c","row":5,"outcome":"error","status_text":"","error":"Connection refused",)"
      R"("elapsed_ms":0,"worker":3,"status":null,"kind":"refused"})"
      "\n";
  const std::string later =
      R"({"url":"http://h/c","row":5,"outcome":"error","status_text":"","error":"x","elapsed_ms":0,)"
      R"("worker":3,"status":null,"kind":"some_later_kind","attempts":2,"redirects":[]})"
      "\n";
  const std::string error = (out_ / "urls-error.txt").string();
  struct Case {
    const char* What;
    std::string Records;
    std::set<int> Done;
  };
  const std::vector<Case> cases = {
      {"before status and kind", before, {1}},
      {"with status and kind", now + failed, {3, 5}},
      {"both in one file", before + now + failed, {1, 3, 5}},
      {"a later version's fields and kind", before + later, {1, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    test::WriteBytes(records_, c.Records);
    test::WriteBytes(ok_, c.Done.count(1) ? "http://h/a\r\n" : "");
    test::WriteBytes(missing_, c.Done.count(3) ? "http://h/b\r\n" : "");
    test::WriteBytes(error, c.Done.count(5) ? "http://h/c\r\n" : "");
    const ResumePoint point = PrepareResume(records_, list_.string(), results_);
    std::set<int> done;
    for (std::size_t row = 0; row < point.DoneRows.size(); ++row)
      if (point.DoneRows[row]) done.insert(static_cast<int>(row));
    EXPECT_EQ(done, c.Done);
    EXPECT_TRUE(point.Repairs.empty());
    EXPECT_EQ(test::ReadBytes(records_), c.Records);  // nothing to take back
  }
}

TEST_F(ResumePointTest, StartsAJobWithEmptyRecordsWhenThereAreNone) {
  const ResumePoint point = PrepareResume(records_, list_.string(), results_);
  EXPECT_EQ(point.Recorded, 0u);
  EXPECT_TRUE(fs::exists(records_));
  EXPECT_EQ(test::ReadBytes(records_), "");
}

TEST_F(ResumePointTest, RefusesFilesThatAreNotOfOneJobAndChangesNothing) {
  struct Case {
    const char* What;
    std::optional<std::string> Records;  // nullopt: no records file
    std::string Ok;
    std::string Message;  // a part of the refusal
  };
  const std::string a1 = Record(1, "http://h/a", "200");
  const std::vector<Case> cases = {
      {"result files without records", std::nullopt, "http://h/a\r\n", "--fresh removes them"},
      {"a record of another list's URL", Record(1, "http://h/x", "200"), "http://h/x\r\n", "another list's"},
      {"a row beyond the list", Record(9, "http://h/a", "200"), "http://h/a\r\n", "has 5 rows"},
      {"two lines more than the records", a1, "http://h/a\r\nhttp://h/c\r\nhttp://h/c\r\n", "holds 3 lines"},
      {"records without their result file", a1 + Record(3, "http://h/b", "404"), "http://h/a\r\n",
       "no result file"},
      {"a last line that is a recorded row's only", Record(5, "http://h/c", "200"),
       "http://h/c\r\nhttp://h/c\r\n", "no row"},
      {"a line that is no record", a1 + "{\"url\":1}\n", "http://h/a\r\n", "line 2"},
      {"a row recorded twice", a1 + a1, "http://h/a\r\nhttp://h/a\r\n", "a second time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    fs::remove(records_);
    if (c.Records) test::WriteBytes(records_, *c.Records);
    test::WriteBytes(ok_, c.Ok);
    const auto before = Snapshot();
    try {
      PrepareResume(records_, list_.string(), results_);
      ADD_FAILURE() << "not refused";
    } catch (const ResumeRefused& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
    EXPECT_EQ(Snapshot(), before);
  }
}

// The options a resume takes, and the run it refuses before anything is sent.
TEST_F(ResumeTest, RefusesAnotherListAndOptionsItCannotHonour) {
  server_.Allow(1 << 20);
  ASSERT_EQ(test::RunToEnd(Command({})).Code, 2);
  const std::string recordsBefore = test::ReadBytes(records_);
  server_.TakePaths();
  // Another list under the same records: one URL changed.
  test::WriteBytes(list_, server_.Url("/200/other") + "\n" +
                              test::ReadBytes(list_).substr(test::ReadBytes(list_).find('\n') + 1));
  const test::Finished other = test::RunToEnd(Command({}));
  EXPECT_EQ(other.Code, 1);
  EXPECT_NE(other.Err.find("cannot resume: row 1 of "), std::string::npos) << other.Err;
  EXPECT_TRUE(server_.TakePaths().empty());
  EXPECT_EQ(test::ReadBytes(records_), recordsBefore);

  struct Case {
    std::vector<std::string> Arguments;
    std::string Message;
  };
  for (const Case& c : std::vector<Case>{
           {{"--resume", "r.jsonl", "--report", "x.jsonl", "urls.txt"}, "no --report beside it"},
           {{"--resume", "r.jsonl", "--format", "csv", "urls.txt"}, "not csv"},
           {{"--resume", "r.jsonl", "-"}, "not standard input"},
       }) {
    std::vector<std::string> argv = c.Arguments;
    argv.insert(argv.begin(), program_);
    const test::Finished run = test::RunToEnd({argv, dir_.Path().string(), false, 0, {}, std::nullopt});
    EXPECT_EQ(run.Code, 1);
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
  }
}

// --fresh with --resume starts the job over: records and result files go first.
TEST_F(ResumeTest, FreshStartsTheJobOver) {
  server_.Allow(1 << 20);
  ASSERT_EQ(test::RunToEnd(Command({})).Code, 2);
  server_.TakePaths();
  const test::Finished again = test::RunToEnd(Command({"--fresh"}));
  EXPECT_EQ(again.Code, 2) << again.Err;
  EXPECT_EQ(server_.TakePaths().size(), ListRows().size());
  ExpectEveryRowOnce();
}

}  // namespace
}  // namespace qm
