// Each kind of outcome as a real server or name server brings it about, through the whole
// engine: a run of one link, then what the link was recorded as (its kind, status and
// text), the result file that holds it and its JSON record (with the status as a number
// and the kind's fixed name).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/RecordWriter.h"
#include "common/ApplicationTitle.h"
#include "engine/HeadlessRunView.h"
#include "engine/RunController.h"
#include "http/HttpLayer.h"
#include "http/NameLookup.h"
#include "settings/MessageTexts.h"
#include "tests/support/DnsServer.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/OutcomeKindPrint.h"
#include "tests/support/TestAuthority.h"
#include "tests/support/TestFiles.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using ::testing::Matcher;
using ::testing::MatchesRegex;
using Clock = std::chrono::steady_clock;

// The idle timeout of the cases that wait for it, and a total limit beyond it that a
// trickle of header lines reaches; the other cases leave a timeout no loaded machine meets.
constexpr int kShortTimeoutMs = 400;
constexpr std::chrono::milliseconds kTotalLimit{1200};
constexpr int kTimeoutMs = 5000;

// The server side of a case; null: the link names no server that answers.
using Script = test::LoopbackServer::Script;

Script Answer(std::string bytes) {
  return [bytes = std::move(bytes)](test::Connection& c) {
    c.ReadRequest();
    c.Send(bytes);
    c.Close();
  };
}

// Header lines well inside the idle timeout, until the client goes (or 15 s, to catch a
// client that never does).
Script TrickleHeaderLines() {
  return [](test::Connection& c) {
    c.ReadRequest();
    if (!c.Send("HTTP/1.1 200 OK\r\n")) return;
    const auto end = Clock::now() + std::chrono::seconds(15);
    while (Clock::now() < end && c.Send("X-Slow: 1\r\n")) c.SleepMs(kShortTimeoutMs / 4);
  };
}

Script EndlessHeaderLines() {
  return [](test::Connection& c) {
    c.ReadRequest();
    std::string lines = "HTTP/1.1 200 OK\r\n";
    while (lines.size() < 4096) lines += "X-Filler: 0123456789abcdef0123456789abcdef\r\n";
    const auto end = Clock::now() + std::chrono::seconds(15);
    while (Clock::now() < end && c.Send(lines)) lines = "X-Filler: 0123456789abcdef0123456789abcdef\r\n";
  };
}

// How the link of a case is made.
enum class Link {
  Server,       // http://127.0.0.1:PORT/x on the case's server
  TlsServer,    // https:// on the case's server, which speaks TLS with the test's authority
  RefusedPort,  // a port nobody listens on
  NoHost,       // http:///x
  TooLong,      // over the request limit
  MissingName,  // a name the name server says has no address
  FailingName,  // a name whose name server fails
};

struct OutcomeCase {
  const char* Name;
  Link Target;
  Script Serve;
  OutcomeKind Kind;
  std::optional<std::int32_t> Status;
  Matcher<const std::string&> Text;
  const char* Location = "";
  const char* Method = "GET";
  int TimeoutMs = kTimeoutMs;
};

void PrintTo(const OutcomeCase& c, std::ostream* os) {
  *os << c.Name;
}

const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
const Script kNone;

const OutcomeCase kCases[] = {
    {"Answered200", Link::Server, Answer(kOk), OutcomeKind::Answered, 200, "OK"},
    {"Answered404", Link::Server, Answer("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"),
     OutcomeKind::Answered, 404, "Not Found"},
    // The last Location line, its folded continuation joined, without blanks around it.
    {"RedirectNamesItsTarget", Link::Server,
     Answer("HTTP/1.1 301 Moved\r\nLocation: /first\r\nLocation:  /second\r\n  part\r\nContent-Length: "
            "0\r\n\r\n"),
     OutcomeKind::Answered, 301, "Moved", "/second part"},
    {"LocationOfA200IsNoTarget", Link::Server,
     Answer("HTTP/1.1 200 OK\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n"), OutcomeKind::Answered, 200,
     "OK"},
    // An interim answer's Location is not the answer's.
    {"RedirectWithoutTargetAfterAnInterimAnswer", Link::Server,
     Answer("HTTP/1.1 100 Continue\r\nLocation: /interim\r\n\r\nHTTP/1.1 302 Found\r\nContent-Length: "
            "0\r\n\r\n"),
     OutcomeKind::Answered, 302, "Found", "", "HEAD"},
    {"NoStatusLineIsHttp09", Link::Server, Answer("just text\r\n"), OutcomeKind::Answered, 0, ""},
    {"Refused", Link::RefusedPort, kNone, OutcomeKind::Refused, std::nullopt, "Connection refused"},
    {"IdleSilence", Link::Server,
     [](test::Connection& c) {
       c.ReadRequest();
       c.WaitForRelease();
     },
     OutcomeKind::TimedOut, std::nullopt, "Connection timed out", "", "GET", kShortTimeoutMs},
    {"TrickleOverTheTotalLimit", Link::Server, TrickleHeaderLines(), OutcomeKind::TotalTimeExceeded,
     std::nullopt, "Answer took too long (over 1.2 s in all)", "", "GET", kShortTimeoutMs},
    {"Reset", Link::Server,
     [](test::Connection& c) {
       c.ReadRequest();
       c.Reset();
     },
     OutcomeKind::Reset, std::nullopt, "Connection reset by peer"},
    {"ClosedInsideTheHeaders", Link::Server, Answer("HTTP/1.1 200 OK\r\nX-Cut: sh"), OutcomeKind::Reset,
     std::nullopt, "Connection reset by peer"},
    {"StatusCodeOutOfRange", Link::Server, Answer("HTTP/1.1 2000 High\r\nContent-Length: 0\r\n\r\n"),
     OutcomeKind::MalformedAnswer, std::nullopt, "Unsupported response code in HTTP response"},
    {"NoStatusLineToHead", Link::Server, Answer("just text\r\n"), OutcomeKind::MalformedAnswer, std::nullopt,
     "No status line in the answer to HEAD", "", "HEAD"},
    {"BadContentLength", Link::Server, Answer("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n"),
     OutcomeKind::MalformedAnswer, std::nullopt, "Invalid Content-Length: -1"},
    {"TooLargeHeaders", Link::Server, EndlessHeaderLines(), OutcomeKind::TooLarge, std::nullopt,
     MatchesRegex("Too large response headers: [0-9]+ > 307200")},
    {"NoHost", Link::NoHost, kNone, OutcomeKind::BadUrl, std::nullopt, "URL has no host"},
    {"UrlTooLong", Link::TooLong, kNone, OutcomeKind::BadUrl, std::nullopt,
     "URL too long (the request would be over 1 MB)"},
    {"NameNotFound", Link::MissingName, kNone, OutcomeKind::NameNotFound, std::nullopt, "Host not found"},
    {"NameServerFailure", Link::FailingName, kNone, OutcomeKind::NameServerFailure, std::nullopt,
     "Name server failure"},
    // The test's authority is not one the client trusts.
    {"UntrustedCertificate", Link::TlsServer, Answer(kOk), OutcomeKind::Tls, std::nullopt,
     MatchesRegex("SSL certificate problem: .+")},
};

// Records each outcome as the batch program's records would show it.
class RecordingView : public HeadlessRunView {
 public:
  RecordingView() : HeadlessRunView([](const std::string&) {}) {}
  void OutcomeRecorded(const LinkRecord& record, const std::string& resultFile) override {
    Records.push_back(record);
    ResultFiles.push_back(resultFile);
  }
  std::vector<LinkRecord> Records;
  std::vector<std::string> ResultFiles;
};

class LinkOutcomeTest : public ::testing::TestWithParam<OutcomeCase> {
 protected:
  static void SetUpTestSuite() { InitHttpLayer(); }
  void SetUp() override { SetNameServers(dns_.Address()); }
  void TearDown() override { SetNameServers(""); }

  // Each run's names are its own: nothing found or missed is cached across runs.
  static std::string Name(const std::string& tag) {
    return tag + "-" + std::to_string(::getpid()) + ".qm.invalid";
  }

  // The name server says the "missing-" names have no address, fails for the "failing-"
  // ones and answers 127.0.0.1 for the rest.
  test::DnsServer dns_{[](const std::string& name) {
    test::DnsServer::Answer answer;
    if (name.rfind("missing-", 0) == 0) answer.What = test::DnsServer::Answer::Kind::NoSuchName;
    if (name.rfind("failing-", 0) == 0) answer.What = test::DnsServer::Answer::Kind::ServerFailure;
    return answer;
  }};
  test::TempDir dir_;
  MessageTexts texts_;
  RecordingView view_;
  RunController controller_{texts_, view_, kApplicationTitle};
};

TEST_P(LinkOutcomeTest, KindStatusTextResultFileAndRecord) {
  const OutcomeCase& c = GetParam();
  if (c.Target == Link::TlsServer && !TlsAvailable()) GTEST_SKIP() << "no TLS in this libcurl";
  test::TestAuthority authority;
  std::optional<test::LoopbackServer> server;
  if (c.Target == Link::TlsServer)
    server.emplace(c.Serve, authority);
  else if (c.Serve)
    server.emplace(c.Serve);
  std::string url;
  switch (c.Target) {
    case Link::Server:
    case Link::TlsServer:
      url = server->Url("/x");
      break;
    case Link::RefusedPort:
      url = "http://127.0.0.1:" + std::to_string(test::RefusedPort()) + "/x";
      break;
    case Link::NoHost:
      url = "http:///x";
      break;
    case Link::TooLong:
      // One byte over the limit: the list gives the line whole, the client refuses it.
      url = "http://127.0.0.1:" + std::to_string(test::RefusedPort()) + "/";
      url.resize(kMaxRequestBytes + 1, 'a');
      break;
    case Link::MissingName:
      url = "http://" + Name("missing") + ":" + std::to_string(test::RefusedPort()) + "/x";
      break;
    case Link::FailingName:
      url = "http://" + Name("failing") + ":" + std::to_string(test::RefusedPort()) + "/x";
      break;
  }
  test::WriteBytes(dir_ / "urls.txt", url + "\r\n");
  Settings settings;
  texts_.mCurrentLocalization = DefaultEnglishLocalization();
  settings.Values[2] = dir_ / "urls.txt";
  settings.Values[3] = std::to_string(c.TimeoutMs);
  settings.Values[4] = "1";
  settings.Values[5] = c.Method;
  controller_.Scope.TotalLimit = kTotalLimit;

  const RunEnd end = RunToEnd(controller_, view_, settings);
  if (server) server->Release();

  ASSERT_EQ(end.Kind, RunEndKind::Completed) << end.Message;
  ASSERT_EQ(view_.Records.size(), 1u);
  const LinkOutcome& outcome = view_.Records[0].Outcome;
  EXPECT_EQ(outcome.Kind, c.Kind);
  EXPECT_EQ(outcome.StatusCode, c.Status);
  EXPECT_THAT(outcome.Text, c.Text);
  EXPECT_EQ(outcome.Location, c.Location);
  EXPECT_GE(outcome.Elapsed.count(), 0);
  // A deadline is never met early.
  if (c.Kind == OutcomeKind::TimedOut) {
    EXPECT_GE(outcome.Elapsed.count(), c.TimeoutMs);
  }
  if (c.Kind == OutcomeKind::TotalTimeExceeded) {
    EXPECT_GE(outcome.Elapsed, kTotalLimit);
  }

  // Its result file, the only one the run wrote.
  const std::string status = c.Status ? std::to_string(*c.Status) : std::string("error");
  const std::string resultFile = dir_ / ("urls-" + status + ".txt");
  EXPECT_EQ(view_.ResultFiles[0], resultFile);
  EXPECT_EQ(test::ReadBytes(resultFile), url + "\r\n");
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir_.Path())) files.push_back(entry.path().filename());
  EXPECT_THAT(files, ::testing::UnorderedElementsAre("urls.txt", "urls-" + status + ".txt"));
  ASSERT_EQ(end.Outcomes.size(), 1u);
  EXPECT_EQ(OutcomeLine(end.Outcomes[0]), status + ": 1 -> " + resultFile);

  // Its record: the reason phrase of an answer, the error of none, a redirect's target.
  nlohmann::json record = nlohmann::json::parse(JsonRecord(view_.Records[0]));
  ASSERT_TRUE(record["elapsed_ms"].is_number_integer());
  EXPECT_EQ(record["elapsed_ms"].get<std::int64_t>(), outcome.Elapsed.count());
  record.erase("elapsed_ms");
  nlohmann::json expected = {{"url", url}, {"row", 1}, {"outcome", status}, {"worker", 1}};
  expected["status_text"] = c.Status ? outcome.Text : "";
  if (!c.Status) expected["error"] = outcome.Text;
  if (*c.Location) expected["location"] = c.Location;
  expected["status"] = c.Status ? nlohmann::json(*c.Status) : nlohmann::json(nullptr);
  expected["kind"] = RecordKindName(c.Kind);
  EXPECT_EQ(record, expected);

  // The schema check (tests/cli/record_schema.py) runs these cases and reads their records here.
  if (const char* out = std::getenv("QM_RECORDS_OUT")) {
    std::ofstream(out, std::ios::app) << JsonRecord(view_.Records[0]) << '\n';
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, LinkOutcomeTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace qm
