// Servers that misbehave, against the whole engine: each row is one way of misbehaving,
// run under HEAD, GET and POST in a list with well-behaved links. For each it checks what
// the link is recorded as, the error text (from the link's header dump), that the run ends
// in bounded time and memory, and that every other link of the list is recorded once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/ApplicationTitle.h"
#include "engine/HeadlessRunView.h"
#include "engine/RunController.h"
#include "engine/RunParameters.h"
#include "http/HttpLayer.h"
#include "settings/MessageTexts.h"
#include "settings/ParameterTable.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/OutcomeKindPrint.h"
#include "tests/support/TestFiles.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ::testing::Matcher;

constexpr int kTimeoutMs = 400;
constexpr int kDownloadCap = 1000;
// Only to catch a hang: a run that ends takes the total limit of an exchange at most, and
// little more.
constexpr auto kRunTimeBound = std::chrono::milliseconds(kTimeoutMs * kTimeoutsPerTotalLimit + 6000);
// Growth of the process's resident memory during one run.
constexpr long kMemoryBoundBytes = 64L << 20;

bool IsHead(const std::string& request) {
  return request.rfind("HEAD ", 0) == 0;
}

// Sends the unit again and again until the client goes away; for 15 s at most, so a
// client that never gives up shows as a slow run rather than a hung test.
void Stream(test::Connection& c, const std::string& unit) {
  const auto end = Clock::now() + std::chrono::seconds(15);
  while (Clock::now() < end && c.Send(unit)) {
  }
}

// Reads the request, then answers these bytes and closes.
std::function<void(test::Connection&)> Answer(std::string bytes) {
  return [bytes = std::move(bytes)](test::Connection& c) {
    c.ReadRequest();
    c.Send(bytes);
    c.Close();
  };
}

// Reads the request, sends the start, then streams the unit.
std::function<void(test::Connection&)> Endless(std::string start, std::string unit) {
  return [start = std::move(start), unit = std::move(unit)](test::Connection& c) {
    c.ReadRequest();
    if (c.Send(start)) Stream(c, unit);
  };
}

// Sends the pieces with a pause before each but the first.
std::function<void(test::Connection&)> Drip(std::vector<std::string> pieces, int gapMs) {
  return [pieces = std::move(pieces), gapMs](test::Connection& c) {
    c.ReadRequest();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0) c.SleepMs(gapMs);
      if (!c.Send(pieces[i])) return;
    }
    c.Close();
  };
}

// Reads the request, sends the start, then the unit every gapMs, for 15 s at most.
std::function<void(test::Connection&)> Trickle(std::string start, std::string unit, int gapMs) {
  return [start = std::move(start), unit = std::move(unit), gapMs](test::Connection& c) {
    c.ReadRequest();
    const auto end = Clock::now() + std::chrono::seconds(15);
    if (!c.Send(start)) return;
    while (Clock::now() < end) {
      c.SleepMs(gapMs);
      if (!c.Send(unit)) return;
    }
  };
}

// Each byte a piece of its own.
std::vector<std::string> Bytes(const std::string& text) {
  std::vector<std::string> bytes;
  for (char c : text) bytes.emplace_back(1, c);
  return bytes;
}

std::string HeaderLines(std::size_t bytes) {
  std::string lines;
  while (lines.size() < bytes) lines += "X-Filler: 0123456789abcdef0123456789abcdef\r\n";
  return lines;
}

// What a link is recorded as, the first line of its header dump (the error text after a
// failure, the status line after success, empty without one) and the kind of its outcome.
struct Expect {
  std::string Result;
  Matcher<const std::string&> Dump;
  OutcomeKind Kind = OutcomeKind::Answered;
};

struct HostileCase {
  const char* Name;
  std::function<void(test::Connection&)> Script;
  Expect Head;          // HEAD
  Expect Body;          // GET and POST
  bool Secure = false;  // the link is https://
};

void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.Name;
}

const std::string kOk = "HTTP/1.1 200 OK\r\n";
const std::string kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
const Expect kReset{"error", "Connection reset by peer", OutcomeKind::Reset};
const Expect kTimedOut{"error", "Connection timed out", OutcomeKind::TimedOut};
const Expect kTooLarge{"error", ::testing::MatchesRegex("Too large response headers: [0-9]+ > 307200"),
                       OutcomeKind::TooLarge};
const Expect kLineTooLarge{"error", "Answer header line too large (over 100 KB)", OutcomeKind::TooLarge};
// The run's total limit: six times its timeout.
const Expect kTooLong{"error", "Answer took too long (over 2.4 s in all)", OutcomeKind::TotalTimeExceeded};
const Expect kUnsupportedCode{"error", "Unsupported response code in HTTP response",
                              OutcomeKind::MalformedAnswer};
const Expect k200{"200", "HTTP/1.1 200 OK"};
const Expect kNoStatusLine{"0", ""};
const Expect kHeadWithoutStatusLine{"error", "No status line in the answer to HEAD",
                                    OutcomeKind::MalformedAnswer};

const HostileCase kCases[] = {
    {"EndlessHeaders", Endless(kOk, HeaderLines(4096)), kTooLarge, kTooLarge},
    {"EndlessInterimAnswers", Endless("", "HTTP/1.1 100 Continue\r\n\r\n"), kTooLarge, kTooLarge},
    {"HugeHeaderLine", Endless(kOk + "X-Big: ", std::string(4096, 'a')), kLineTooLarge, kLineTooLarge},
    {"HugeStatusLine", Endless("HTTP/1.1 200 ", std::string(4096, 'a')), kLineTooLarge, kLineTooLarge},
    {"EndlessBodyWithLength", Endless(kOk + "Content-Length: 1000000000000\r\n\r\n", std::string(4096, 'b')),
     k200, k200},
    {"EndlessBodyWithoutLength", Endless(kOk + "\r\n", std::string(4096, 'b')), k200, k200},
    {"EndlessChunkExtension", Endless(kChunked + "1;ext=", std::string(4096, 'e')), k200, kTimedOut},
    {"EndlessTrailers", Endless(kChunked + "3\r\nabc\r\n0\r\n", HeaderLines(4096)), k200, kTooLarge},
    {"DripUnderTheTimeout",
     Drip({kOk, "Content-Length: 6\r\n", "X-Drip: 1\r\n", "\r\n", "abc", "def"}, kTimeoutMs * 2 / 5), k200,
     k200},
    {"DripUnderTheTimeoutChunked",
     Drip({kChunked, "3\r\nabc\r\n", "3\r\ndef\r\n", "0\r\n\r\n"}, kTimeoutMs * 2 / 5), k200, k200},
    // Bytes that complete no line are no progress: the idle clock runs on.
    {"DripHeaderBytes", Drip(Bytes(kOk + "X-Drip: 1\r\n\r\n"), kTimeoutMs / 4), kTimedOut, kTimedOut},
    // Every piece comes well inside the timeout, for longer than the total limit.
    {"TrickleInterimAnswers", Trickle("", "HTTP/1.1 103 Early Hints\r\n\r\n", kTimeoutMs * 2 / 5), kTooLong,
     kTooLong},
    {"TrickleHeaderLines", Trickle(kOk, "X-Slow: 1\r\n", kTimeoutMs * 2 / 5), kTooLong, kTooLong},
    {"TrickleBodyBytes", Trickle(kOk + "Content-Length: 100000\r\n\r\n", "b", kTimeoutMs * 2 / 5), k200,
     kTooLong},
    {"TrickleTrailerLines", Trickle(kChunked + "3\r\nabc\r\n0\r\n", "X-Trailer: 1\r\n", kTimeoutMs * 2 / 5),
     k200, kTooLong},
    {"DripOverTheTimeout", Drip({kOk, "Content-Length: 6\r\n\r\n", "abc", "def"}, kTimeoutMs * 5 / 2),
     kTimedOut, kTimedOut},
    {"ResetBeforeTheHeaders",
     [](test::Connection& c) {
       c.ReadRequest();
       c.Reset();
     },
     kReset, kReset},
    {"ResetInsideTheHeaders",
     [](test::Connection& c) {
       c.ReadRequest();
       c.Send(kOk + "X-Cut: shor");
       c.Reset();
     },
     kReset, kReset},
    {"ResetAfterTheHeaders",
     [](test::Connection& c) {
       // HEAD ends with the header block: the reset follows the client's own close.
       const bool head = IsHead(c.ReadRequest());
       c.Send(kOk + "Content-Length: 100\r\n\r\n" + (head ? "" : "abc"));
       if (head) c.ReadSome(10000);
       c.Reset();
     },
     k200, kReset},
    {"CloseAfterTheStatusLine", Answer(kOk), kReset, kReset},
    {"CloseInsideAHeaderLine", Answer("HTTP/1.1 301 Moved\r\nLocation: /elsewh"), kReset, kReset},
    {"NeverReads", [](test::Connection& c) { c.SleepMs(15000); }, kTimedOut, kTimedOut},
    // What a TLS server sends to bytes that are no TLS: an alert record, then a close. It
    // has no status line, so GET and POST record the HTTP/0.9 status 0.
    {"TlsPortSpokenToAsPlain", Answer(std::string("\x15\x03\x01\x00\x02\x02\x32", 7)), kHeadWithoutStatusLine,
     kNoStatusLine},
    {"PlainPortSpokenToAsTls",
     [](test::Connection& c) {
       c.ReadSome(100);  // the client's hello, answered in plain text
       c.Send(kOk + "Content-Length: 0\r\n\r\n");
       c.Close();
     },
     {"error", ::testing::ContainsRegex("SSL|TLS"), OutcomeKind::Tls},
     {"error", ::testing::ContainsRegex("SSL|TLS"), OutcomeKind::Tls},
     true},
    {"NoStatusLine", Answer("just text\r\n"), kHeadWithoutStatusLine, kNoStatusLine},
    {"Status000", Answer("HTTP/1.1 000 Zero\r\nContent-Length: 0\r\n\r\n"), kUnsupportedCode,
     kUnsupportedCode},
    {"Status2000", Answer("HTTP/1.1 2000 High\r\nContent-Length: 0\r\n\r\n"), kUnsupportedCode,
     kUnsupportedCode},
    {"Status999",
     Answer("HTTP/1.1 999 Odd\r\nContent-Length: 0\r\n\r\n"),
     {"999", "HTTP/1.1 999 Odd"},
     {"999", "HTTP/1.1 999 Odd"}},
    {"ContentLengthMinusOne",
     Answer(kOk + "Content-Length: -1\r\n\r\n"),
     {"error", "Invalid Content-Length: -1", OutcomeKind::MalformedAnswer},
     {"error", "Invalid Content-Length: -1", OutcomeKind::MalformedAnswer}},
    {"NulByteInAHeader",
     Answer(kOk + std::string("X-Nul: a\0b\r\nContent-Length: 0\r\n\r\n", 32)),
     {"error", "Nul byte in header", OutcomeKind::MalformedAnswer},
     {"error", "Nul byte in header", OutcomeKind::MalformedAnswer}},
    {"NulByteInTheBody", Answer(kOk + std::string("Content-Length: 3\r\n\r\na\0b", 24)), k200, k200},
};

// Peak resident memory of this process while it runs, sampled every few milliseconds.
class PeakMemory {
 public:
  PeakMemory() : base_(Resident()), peak_(base_) {
    sampler_ = std::thread([this] {
      while (!stop_) {
        peak_ = std::max(peak_.load(), Resident());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~PeakMemory() { Stop(); }
  long GrowthBytes() {
    Stop();
    return peak_ - base_;
  }

 private:
  static long Resident() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
  }
  void Stop() {
    stop_ = true;
    if (sampler_.joinable()) sampler_.join();
  }
  long base_;
  std::atomic<long> peak_;
  std::atomic<bool> stop_{false};
  std::thread sampler_;
};

class HostileServer : public ::testing::TestWithParam<std::tuple<HostileCase, std::string>> {
 protected:
  static void SetUpTestSuite() { InitHttpLayer(); }

  // Result files of the list's folder: name -> sorted lines.
  std::map<std::string, std::vector<std::string>> ResultFiles() {
    std::map<std::string, std::vector<std::string>> files;
    for (const auto& entry : fs::directory_iterator(dir_.Path())) {
      const std::string name = entry.path().filename().string();
      if (name == "urls.txt" || !entry.is_regular_file()) continue;
      std::vector<std::string> lines;
      std::istringstream in(test::ReadBytes(entry.path()));
      for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.find('\r')));
      std::sort(lines.begin(), lines.end());
      files[name] = lines;
    }
    return files;
  }

  test::TempDir dir_;
  Settings settings_;
  MessageTexts texts_;
  std::vector<std::string> log_;
  // Keeps the outcome of each recorded link by its row.
  class View : public HeadlessRunView {
   public:
    using HeadlessRunView::HeadlessRunView;
    void OutcomeRecorded(const LinkRecord& record, const std::string& /*resultFile*/) override {
      Outcomes[record.Row] = record.Outcome;
    }
    std::map<std::int32_t, LinkOutcome> Outcomes;
  } view_{[this](const std::string& line) { log_.push_back(line); }};
  RunController controller_{texts_, view_, kApplicationTitle};
};

TEST_P(HostileServer, LinkEndsInBoundedTimeAndMemoryAndTheOthersAreRecordedOnce) {
  const auto& [c, method] = GetParam();
  const Expect& expect = std::string(method) == "HEAD" ? c.Head : c.Body;
  if (c.Secure && !TlsAvailable()) GTEST_SKIP() << "no TLS in this libcurl";

  test::LoopbackServer good([](test::Connection& conn) {
    conn.ReadRequest();
    conn.Send("HTTP/1.1 203 Good\r\nContent-Length: 0\r\n\r\n");
    conn.Close();
  });
  test::LoopbackServer hostile(c.Script);
  const std::string hostileUrl =
      (c.Secure ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(hostile.Port()) +
      (std::string(c.Name) == "NeverReads" ? "/" + std::string(512 * 1024, 'n') : "/x");
  const std::vector<std::string> goodUrls = {good.Url("/a"), good.Url("/b"), good.Url("/c"), good.Url("/d")};
  // The hostile link is row 2; two slots, so the good links go on beside it and after it.
  test::WriteBytes(dir_ / "urls.txt", goodUrls[0] + "\r\n" + hostileUrl + "\r\n" + goodUrls[1] + "\r\n" +
                                          goodUrls[2] + "\r\n" + goodUrls[3] + "\r\n");
  const fs::path dumps = dir_.Path() / "dumps";
  fs::create_directory(dumps);
  settings_ = Settings{};
  texts_.mCurrentLocalization = DefaultEnglishLocalization();
  settings_.Values[2] = dir_ / "urls.txt";
  settings_.Values[3] = std::to_string(kTimeoutMs);
  settings_.Values[4] = "2";
  settings_.Values[5] = method;
  settings_.Values[6] = std::to_string(kDownloadCap);
  settings_.Values[8] = dumps.string() + "/%3:s-%2:s.txt";
  settings_.Values[12] = "1";

  PeakMemory memory;
  const auto start = Clock::now();
  RunToEnd(controller_, view_, settings_);
  const auto elapsed = Clock::now() - start;
  const long growth = memory.GrowthBytes();

  EXPECT_LT(elapsed, kRunTimeBound) << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()
                                    << " ms";
  EXPECT_LT(growth, kMemoryBoundBytes) << growth / 1024 << " KB";
  std::map<std::string, std::vector<std::string>> expected = {{"urls-203.txt", goodUrls}};
  expected["urls-" + expect.Result + ".txt"].push_back(hostileUrl);
  EXPECT_EQ(ResultFiles(), expected);
  const std::string dump = test::ReadBytes(dumps / "head-2.txt");
  EXPECT_THAT(dump.substr(0, dump.find("\r\n")), expect.Dump);
  ASSERT_EQ(view_.Outcomes.count(2), 1u);
  EXPECT_EQ(view_.Outcomes[2].Kind, expect.Kind);
  EXPECT_EQ(view_.Outcomes[2].Status(), expect.Result);
  EXPECT_EQ(log_.size(), 2u) << "a run that ends with its start and stop lines only";
  EXPECT_EQ(view_.DoneCount(), 5u);
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileServer,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values<std::string>("HEAD", "GET", "POST")),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param);
                         });

}  // namespace
}  // namespace qm
