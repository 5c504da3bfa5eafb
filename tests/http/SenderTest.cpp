// The three senders against scripted loopback servers: bytes on the wire, answers,
// transport errors, the idle timeout and the download cap.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "http/HttpClient.h"
#include "http/HttpLayer.h"
#include "http/HttpRequests.h"
#include "tests/http/SendLink.h"
#include "tests/support/DescriptorShortage.h"
#include "tests/support/LoopbackServer.h"

namespace qm {
namespace {

using test::Connection;
using test::LoopbackServer;
using test::Outcome;
using test::ReplyWith;
using test::SendLink;

const std::string kAgentLine = kUserAgentLine;

struct WireCase {
  const char* Method;
  std::int32_t Cap;
  const char* UserInfo;           // before the host, "@" included
  const char* Authorization;      // the line it gives, or ""
  const char* ExpectedAfterHost;  // lines after the Host line and Authorization
};

constexpr const char* kUserAndPassword = "user:secret@";
constexpr const char* kBasicUserAndPassword = "Authorization: Basic dXNlcjpzZWNyZXQ=\r\n";

// "GET_cap_7_user_and_password": the method, the download cap and the credentials.
std::string WireCaseName(const WireCase& c) {
  const std::string user = c.UserInfo;
  const std::string credentials = user.empty()                          ? ""
                                  : user == kUserAndPassword            ? "_user_and_password"
                                  : user.find(':') == std::string::npos ? "_user_only"
                                                                        : "_user_and_empty_password";
  return std::string(c.Method) + "_cap_" + std::to_string(c.Cap) + credentials;
}

void PrintTo(const WireCase& c, std::ostream* os) {
  *os << WireCaseName(c);
}

class WireBytes : public ::testing::TestWithParam<WireCase> {};

TEST_P(WireBytes, RequestIsExactlyTheProgramsLines) {
  const WireCase& p = GetParam();
  std::promise<std::string> afterHeader;
  LoopbackServer server([&afterHeader](Connection& c) {
    c.ReadRequest();
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    // Everything the client sent past the header block, up to its close after the answer:
    // a POST from the worker carries no body.
    afterHeader.set_value(c.ReadSome(20000));
  });
  const std::string port = std::to_string(server.Port());
  const std::string url = "http://" + std::string(p.UserInfo) + "127.0.0.1:" + port + "/a/b?q=1&r=2";
  Outcome o = SendLink(p.Method, url, p.Cap);
  ASSERT_TRUE(o.Ok) << o.Error;
  ASSERT_EQ(server.Requests().size(), 1u);
  std::string expected = std::string(p.Method) + " /a/b?q=1&r=2 HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                         "\r\n" + p.Authorization + p.ExpectedAfterHost +
                         "User-Agent: " + kAgentLine.substr(12) + "\r\n\r\n";
  EXPECT_EQ(server.Requests()[0], expected);
  std::future<std::string> afterBody = afterHeader.get_future();
  ASSERT_EQ(afterBody.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(afterBody.get(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Methods, WireBytes,
    ::testing::Values(WireCase{"HEAD", 102400, "", "", "Keep-Alive: 300\r\nConnection: keep-alive\r\n"},
                      WireCase{"HEAD", 0, kUserAndPassword, kBasicUserAndPassword,
                               "Keep-Alive: 300\r\nConnection: keep-alive\r\n"},
                      // A user name without a password sends no credentials.
                      WireCase{"HEAD", 0, "user@", "", "Keep-Alive: 300\r\nConnection: keep-alive\r\n"},
                      WireCase{"GET", 102400, "", "",
                               "Keep-Alive: 300\r\nConnection: keep-alive\r\nRange: bytes=0-102400\r\n"},
                      WireCase{"GET", 0, "", "", "Keep-Alive: 300\r\nConnection: keep-alive\r\n"},
                      WireCase{"GET", 7, kUserAndPassword, kBasicUserAndPassword,
                               "Keep-Alive: 300\r\nConnection: keep-alive\r\nRange: bytes=0-7\r\n"},
                      WireCase{"GET", 7, "user:@", "",
                               "Keep-Alive: 300\r\nConnection: keep-alive\r\nRange: bytes=0-7\r\n"},
                      WireCase{"POST", 102400, "", "",
                               "Keep-Alive: 300\r\nConnection: keep-alive\r\nRange: bytes=0-102400\r\n"},
                      WireCase{"POST", 0, kUserAndPassword, kBasicUserAndPassword,
                               "Keep-Alive: 300\r\nConnection: keep-alive\r\n"}),
    [](const auto& info) { return WireCaseName(info.param); });

TEST(WireBytesOther, TargetSentAsWrittenAndOtherSchemesSpokenAsPlainHttp) {
  LoopbackServer server(ReplyWith("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
  const std::string hostPort = "127.0.0.1:" + std::to_string(server.Port());
  struct Case {
    std::string Url, RequestLine;
  } cases[] = {
      {"http://" + hostPort, "GET / HTTP/1.1"},                      // nothing after the host
      {"HTTP://" + hostPort + "/Up/../x", "GET /Up/../x HTTP/1.1"},  // scheme in capitals, path kept
      {"ftp://" + hostPort + "/f.txt", "GET /f.txt HTTP/1.1"},       // never handed to another protocol
      {"gopher://" + hostPort + "/g", "GET /g HTTP/1.1"},
      {hostPort + "/noscheme", "GET /noscheme HTTP/1.1"},
      {"http://" + hostPort + "?only=query", "GET /?only=query HTTP/1.1"},
      {"http://" + hostPort + "/a b", "GET /a%20b HTTP/1.1"},  // a blank would break the line
      // the fragment is never sent, in the target or the Host line
      {"http://" + hostPort + "/page.html#sec", "GET /page.html HTTP/1.1"},
      {"http://" + hostPort + "#top", "GET / HTTP/1.1"},
      {"http://" + hostPort + "#top/x", "GET / HTTP/1.1"},
      {"http://" + hostPort + "/a?q=1#f?g", "GET /a?q=1 HTTP/1.1"},
      {"http://" + hostPort + "/#", "GET / HTTP/1.1"},
      // a "://" in the path or query starts no scheme: the line's own host is asked
      {hostPort + "/go?to=http://elsewhere.invalid/x", "GET /go?to=http://elsewhere.invalid/x HTTP/1.1"},
      {hostPort + "?to=https://elsewhere.invalid/", "GET /?to=https://elsewhere.invalid/ HTTP/1.1"},
  };
  for (const Case& c : cases) {
    std::size_t before = server.Requests().size();
    Outcome o = SendLink("GET", c.Url);
    ASSERT_TRUE(o.Ok) << c.Url << ": " << o.Error;
    ASSERT_EQ(server.Requests().size(), before + 1) << c.Url;
    const std::string req = server.Requests().back();
    EXPECT_EQ(req.substr(0, req.find("\r\n")), c.RequestLine) << c.Url;
    EXPECT_NE(req.find("\r\nHost: " + hostPort + "\r\n"), std::string::npos) << c.Url << ":\n" << req;
  }
}

TEST(WireBytesOther, NoRedirectFollowedAndNoProxyFromEnvironment) {
  const std::string deadProxy = "http://127.0.0.1:" + std::to_string(test::RefusedPort());
  ::setenv("http_proxy", deadProxy.c_str(), 1);
  ::setenv("HTTP_PROXY", deadProxy.c_str(), 1);
  LoopbackServer server(
      ReplyWith("HTTP/1.1 301 Moved Permanently\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n"));
  Outcome o = SendLink("GET", server.Url("/here"));
  ::unsetenv("http_proxy");
  ::unsetenv("HTTP_PROXY");
  ASSERT_TRUE(o.Ok) << o.Error;
  EXPECT_EQ(o.Status, 301);
  EXPECT_EQ(server.Requests().size(), 1u);
}

struct AnswerCase {
  const char* Name;
  const char* Method;
  std::string Answer;
  std::int32_t Status;
  std::string StatusText, Headers, Body;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << c.Name;
}

class Answers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, StatusTextsHeadersAndBody) {
  const AnswerCase& p = GetParam();
  LoopbackServer server(ReplyWith(p.Answer));
  Outcome o = SendLink(p.Method, server.Url("/x"), 102400);
  ASSERT_TRUE(o.Ok) << o.Error;
  EXPECT_EQ(o.Status, p.Status);
  EXPECT_EQ(o.StatusText, p.StatusText);
  EXPECT_EQ(o.Headers, p.Headers);
  EXPECT_EQ(o.Body, p.Body);
  EXPECT_EQ(o.Error, "");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Answers,
    ::testing::Values(
        AnswerCase{"ContentLength", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 200, "OK",
                   "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", "hello"},
        AnswerCase{
            "RangeHonoured", "GET",
            "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-2/9\r\nContent-Length: 3\r\n\r\nabc", 206,
            "Partial Content",
            "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-2/9\r\nContent-Length: 3\r\n\r\n", "abc"},
        AnswerCase{"ErrorStatusIsNoFailure", "POST", "HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno",
                   404, "Not Found", "HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\n", "no"},
        AnswerCase{"NoReason", "HEAD", "HTTP/1.1 200\r\nContent-Length: 9\r\n\r\n", 200, "",
                   "HTTP/1.1 200\r\nContent-Length: 9\r\n\r\n", ""},
        AnswerCase{"NoStatusLine", "GET", "just text\r\nmore\r\n", 0, "", "", "just text\r\nmore\r\n"},
        AnswerCase{"ContinueSkipped", "GET",
                   "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nz", 200, "OK",
                   "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n", "z"},
        AnswerCase{"FoldedHeaderJoined", "GET",
                   "HTTP/1.1 200 OK\r\nX-Long: one\r\n\t two\r\nContent-Length: 0\r\n\r\n", 200, "OK",
                   "HTTP/1.1 200 OK\r\nX-Long: one two\r\nContent-Length: 0\r\n\r\n", ""},
        AnswerCase{"Chunked", "GET",
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: "
                   "chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\nX-Trailer: t\r\n\r\n",
                   200, "OK", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "abcde"},
        AnswerCase{"NoContent", "GET", "HTTP/1.1 204 No Content\r\n\r\n", 204, "No Content",
                   "HTTP/1.1 204 No Content\r\n\r\n", ""},
        AnswerCase{"LowerCaseStatusLine", "GET", "http/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nhi", 404,
                   "Not Found", "http/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\n", "hi"},
        // libcurl may begin the body before the empty line; the header text still ends
        // with one.
        AnswerCase{"BodyBeforeTheEmptyLine", "GET", "HTTP/O\n\r1\n\n", 0, "", "HTTP/O\r\n\r1\r\n\r\n", "\n"},
        AnswerCase{"MixedCaseStatusLine", "HEAD", "Http/1.0 301 Moved\r\nLocation: /x\r\n\r\n", 301, "Moved",
                   "Http/1.0 301 Moved\r\nLocation: /x\r\n\r\n", ""}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(AnswersOther, BodyReadUntilCloseCountsAsSuccess) {
  LoopbackServer server([](Connection& c) {
    c.ReadRequest();
    c.Send("HTTP/1.0 200 OK\r\nServer: t\r\n\r\nfirst ");
    c.SleepMs(50);
    c.Send("second");
    c.Close();
  });
  Outcome o = SendLink("GET", server.Url("/"), 0);
  ASSERT_TRUE(o.Ok) << o.Error;
  EXPECT_EQ(o.Status, 200);
  EXPECT_EQ(o.Body, "first second");
}

// Where the body ends: the server keeps the connection open after its answer, so only
// the answer's own framing can end the exchange (else it times out).
struct FramingCase {
  const char* Name;
  const char* Method;
  std::string Answer;
  std::int32_t Status;
  std::string Body;
  bool CloseAfter = false;  // the server closes: nothing but the close ends this body
};

void PrintTo(const FramingCase& c, std::ostream* os) {
  *os << c.Name;
}

class BodyFraming : public ::testing::TestWithParam<FramingCase> {};

TEST_P(BodyFraming, BodyEndsWhereTheAnswerSays) {
  const FramingCase& p = GetParam();
  LoopbackServer server([&p](Connection& c) {
    c.ReadRequest();
    c.Send(p.Answer);
    if (p.CloseAfter)
      c.Close();
    else
      c.WaitForRelease();  // until the server goes
  });
  const Outcome o = SendLink(p.Method, server.Url("/x"), 102400, 5000);
  ASSERT_TRUE(o.Ok) << o.Error;
  EXPECT_EQ(o.Status, p.Status);
  EXPECT_EQ(o.Body, p.Body);
}

const std::string kOkLine = "HTTP/1.1 200 OK\r\n";

INSTANTIATE_TEST_SUITE_P(
    Kinds, BodyFraming,
    ::testing::Values(
        FramingCase{"LengthEndsTheBody", "GET", kOkLine + "Content-Length: 5\r\n\r\nhelloEXTRA", 200,
                    "hello"},
        FramingCase{"LengthEndsThePostBody", "POST", kOkLine + "Content-Length: 5\r\n\r\nhello", 200,
                    "hello"},
        FramingCase{"EmptyBody", "GET", kOkLine + "Content-Length: 0\r\n\r\n", 200, ""},
        FramingCase{"LowerCaseName", "GET", kOkLine + "content-length: 2\r\n\r\nhixx", 200, "hi"},
        FramingCase{"BlanksAroundTheValue", "GET", kOkLine + "Content-Length: \t 2 \r\n\r\nhixx", 200, "hi"},
        FramingCase{"PlusSign", "GET", kOkLine + "Content-Length: +2\r\n\r\nhixx", 200, "hi"},
        FramingCase{"DigitsThenOtherBytes", "GET", kOkLine + "Content-Length: 2abc\r\n\r\nhixx", 200, "hi"},
        FramingCase{"LastLengthCounts", "GET", kOkLine + "Content-Length: 5\r\nContent-Length: 2\r\n\r\nhixx",
                    200, "hi"},
        FramingCase{
            "ChunkedOverLength", "GET",
            kOkLine + "Content-Length: 100\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 200,
            "abc"},
        FramingCase{"HeadReadsNoBody", "HEAD", kOkLine + "Content-Length: 9\r\n\r\n", 200, ""},
        // answers without a body: their lengths are not read, not even a bad one
        FramingCase{"NoContent", "GET", "HTTP/1.1 204 No Content\r\nContent-Length: abc\r\n\r\n", 204, ""},
        FramingCase{"NotModified", "GET", "HTTP/1.1 304 Not Modified\r\nContent-Length: 5\r\n\r\n", 304, ""},
        FramingCase{
            "InterimAnswersLength", "GET",
            "HTTP/1.1 100 Continue\r\nContent-Length: abc\r\n\r\n" + kOkLine + "Content-Length: 1\r\n\r\nz",
            200, "z"},
        // more than can come: read until the close
        FramingCase{"LengthTooLarge", "GET", kOkLine + "Content-Length: 99999999999999999999\r\n\r\nhixx",
                    200, "hixx", true}),
    [](const auto& info) { return std::string(info.param.Name); });

void ExpectFailure(const Outcome& o, const std::string& error) {
  EXPECT_FALSE(o.Ok);
  EXPECT_EQ(o.Error, error);
  EXPECT_EQ(o.Status, 500);
  EXPECT_EQ(o.StatusText, "");
  EXPECT_EQ(o.Headers, "");
  EXPECT_EQ(o.Body, "");
}

TEST(RequestLimits, UrlOverTheLibraryLimitIsAnErrorNotAnotherRequest) {
  LoopbackServer server(ReplyWith("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
  const std::string nearLimit = "/" + std::string(1000000, 'a');
  Outcome o = SendLink("GET", server.Url(nearLimit));
  ASSERT_TRUE(o.Ok) << o.Error;
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].substr(0, nearLimit.size() + 5), "GET " + nearLimit + " ");
  // Over libcurl's request limit (1 MB), and over its input limit (8,000,000 bytes), which
  // sent "GET /" in the URL's place.
  for (const std::size_t length : {1100000, 8000001}) {
    for (const char* method : {"HEAD", "GET", "POST"}) {
      SCOPED_TRACE(std::string(method) + " " + std::to_string(length));
      ExpectFailure(SendLink(method, server.Url("/" + std::string(length, 'b'))),
                    "URL too long (the request would be over 1 MB)");
    }
  }
  EXPECT_EQ(server.Requests().size(), 1u);
}

// libcurl refuses such URLs as malformed; nothing may go to a host of the client's choosing.
TEST(RequestLimits, UrlWithoutAHostIsAnErrorNeverSent) {
  LoopbackServer server(ReplyWith("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
  const std::string port = std::to_string(server.Port());
  const std::string urls[] = {"http://",
                              "https://",
                              "http:///page.html",
                              "http://:" + port + "/x",
                              "http://user:secret@:" + port + "/x",
                              ":" + port + "/x",
                              "http://#127.0.0.1:" + port + "/x"};
  TransferLoop loop;
  for (const std::string& url : urls) {
    for (const bool onLoop : {false, true}) {
      for (const char* method : {"HEAD", "GET", "POST"}) {
        SCOPED_TRACE(url + " " + method + (onLoop ? " on a loop" : ""));
        ExpectFailure(onLoop ? test::SendLinkOnLoop(loop, method, url) : SendLink(method, url),
                      "URL has no host");
      }
    }
  }
  EXPECT_EQ(server.ConnectionCount(), 0u);
}

TEST(TransportErrors, RefusedAndHostNotFound) {
  ExpectFailure(SendLink("GET", "http://127.0.0.1:" + std::to_string(test::RefusedPort()) + "/"),
                "Connection refused");
  // generous timeout: a slow resolver must still end in "Host not found"
  ExpectFailure(SendLink("HEAD", "http://no-such-host.invalid/", 0, 20000), "Host not found");
}

TEST(TransportErrors, ServerGoingAwayIsConnectionReset) {
  LoopbackServer reset([](Connection& c) {
    c.ReadRequest();
    c.Reset();
  });
  ExpectFailure(SendLink("GET", reset.Url("/")), "Connection reset by peer");
  LoopbackServer closesEarly([](Connection& c) {
    c.ReadRequest();
    c.Close();
  });
  ExpectFailure(SendLink("HEAD", closesEarly.Url("/")), "Connection reset by peer");
  LoopbackServer cutBody(ReplyWith("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this"));
  ExpectFailure(SendLink("GET", cutBody.Url("/")), "Connection reset by peer");
}

TEST(TransportErrors, CloseBeforeTheHeaderBlockEndsIsConnectionReset) {
  for (const std::string cut :
       {"HTTP/1.1 200 OK\r\n", "HTTP/1.1 301 Moved\r\nLocation: /elsewh",
        "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n"}) {
    LoopbackServer server([&cut](Connection& c) {
      c.ReadRequest();
      c.Send(cut);
      c.Close();
    });
    for (const char* method : {"HEAD", "GET", "POST"}) {
      SCOPED_TRACE(std::string(method) + " " + cut);
      ExpectFailure(SendLink(method, server.Url("/")), "Connection reset by peer");
    }
  }
}

TEST(TransportErrors, HttpsWithoutTlsFailsWhilePlainHttpWorks) {
  LoopbackServer server(ReplyWith("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
  const bool had = TlsAvailable();
  SetTlsAvailable(false);
  Outcome secure = SendLink("GET", "https://127.0.0.1:" + std::to_string(server.Port()) + "/");
  Outcome plain = SendLink("GET", server.Url("/"));
  SetTlsAvailable(had);
  ExpectFailure(secure, kNoTlsErrorText);
  EXPECT_TRUE(plain.Ok);
  EXPECT_EQ(server.Requests().size(), 1u);  // the https link never reached the wire
}

TEST(TransportErrors, TlsHandshakeWithPlainServerFailsWithLibraryText) {
  if (!TlsAvailable()) GTEST_SKIP() << "no TLS in this libcurl";
  LoopbackServer server([](Connection& c) {
    c.ReadSome(100);  // the client's hello, answered in plain text
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  });
  Outcome o = SendLink("GET", "https://127.0.0.1:" + std::to_string(server.Port()) + "/");
  EXPECT_FALSE(o.Ok);
  EXPECT_EQ(o.Status, 500);
  EXPECT_NE(o.Error, "");
  EXPECT_NE(o.Error, kNoTlsErrorText);
  EXPECT_NE(o.Error, "Connection timed out");
}

// The HTTP library refuses these answers; each stays a failure with a text that says why.
struct LimitCase {
  const char* Name;
  std::string Answer;
  bool HeadSucceeds;  // the part at fault is in the body, which HEAD does not read
  ::testing::Matcher<const std::string&> Error;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
  *os << c.Name;
}

class AnswerLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(AnswerLimits, RefusedWithAClearText) {
  const LimitCase& p = GetParam();
  LoopbackServer server(ReplyWith(p.Answer));
  for (const std::string method : {"HEAD", "GET", "POST"}) {
    SCOPED_TRACE(method);
    const Outcome o = SendLink(method, server.Url("/x"), 102400, 2000);
    if (method == "HEAD" && p.HeadSucceeds) {
      EXPECT_TRUE(o.Ok) << o.Error;
      EXPECT_EQ(o.Status, 200);
      continue;
    }
    EXPECT_FALSE(o.Ok);
    EXPECT_EQ(o.Status, 500);
    EXPECT_EQ(o.Headers, "");
    EXPECT_EQ(o.Body, "");
    EXPECT_THAT(o.Error, p.Error);
  }
}

std::string ManyHeaderLines(std::size_t bytes) {
  std::string lines;
  while (lines.size() < bytes) lines += "X-Filler: 0123456789abcdef\r\n";
  return lines;
}

const std::string kChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n";
const std::string kLineTooLarge = "Answer header line too large (over 100 KB)";
const std::string kUnsupportedCode = "Unsupported response code in HTTP response";

INSTANTIATE_TEST_SUITE_P(
    Kinds, AnswerLimits,
    ::testing::Values(
        LimitCase{"HeaderLineOver100KB", "HTTP/1.1 200 OK\r\nX-Big: " + std::string(102400, 'a') + "\r\n\r\n",
                  false, kLineTooLarge},
        LimitCase{"StatusLineOver100KB", "HTTP/1.1 200 " + std::string(200000, 'a'), false, kLineTooLarge},
        LimitCase{"TrailerLineOver4KB", kChunkedHead + "X-T: " + std::string(5000, 'a') + "\r\n\r\n", true,
                  "Answer trailer line too large"},
        LimitCase{"HeadersOver300KB", "HTTP/1.1 200 OK\r\n" + ManyHeaderLines(310 * 1024) + "\r\n", false,
                  ::testing::MatchesRegex("Too large response headers: [0-9]+ > 307200")},
        LimitCase{"ContentLengthNoNumber", "HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n", false,
                  "Invalid Content-Length: abc"},
        LimitCase{"ContentLengthMinusOne", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false,
                  "Invalid Content-Length: -1"},
        LimitCase{"ContentLengthEmpty", "HTTP/1.1 200 OK\r\nContent-Length: \t\r\n\r\n", false,
                  "Invalid Content-Length: (empty)"},
        LimitCase{"ContentLengthLong",
                  "HTTP/1.1 200 OK\r\nContent-Length: x\t" + std::string(200, 'y') + "\r\n\r\n", false,
                  "Invalid Content-Length: x " + std::string(62, 'y') + "..."},
        LimitCase{"ContentLengthInTheChunkedAnswer",
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: -0\r\n\r\n0\r\n\r\n",
                  false, "Invalid Content-Length: -0"},
        LimitCase{"HeaderWithoutColon", "HTTP/1.1 200 OK\r\nNoColonHere\r\nContent-Length: 0\r\n\r\n", false,
                  "Header without colon"},
        LimitCase{"NulByteInHeader",
                  std::string("HTTP/1.1 200 OK\r\nX-A: a\0b\r\nContent-Length: 0\r\n\r\n", 48), false,
                  "Nul byte in header"},
        LimitCase{"Status000", "HTTP/1.1 000 Zero\r\nContent-Length: 0\r\n\r\n", false, kUnsupportedCode},
        LimitCase{"Status99", "HTTP/1.1 99 Low\r\nContent-Length: 0\r\n\r\n", false, kUnsupportedCode},
        LimitCase{"Status2000", "HTTP/1.1 2000 High\r\nContent-Length: 0\r\n\r\n", false, kUnsupportedCode}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(AnswerLimitsOther, HeadAnsweredWithoutStatusLineIsAnError) {
  // GET and POST take such an answer as a body with status code 0 (Answers/NoStatusLine).
  LoopbackServer server(ReplyWith("just text\r\nmore\r\n"));
  const Outcome o = SendLink("HEAD", server.Url("/x"));
  EXPECT_FALSE(o.Ok);
  EXPECT_EQ(o.Status, 500);
  EXPECT_EQ(o.Error, "No status line in the answer to HEAD");
}

using Clock = std::chrono::steady_clock;

std::int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(IdleTimeout, SilentServerTimesOutAfterTheTimeout) {
  struct Case {
    const char* What;
    std::string Before;  // sent before the silence
  } cases[] = {{"no answer at all", ""},
               {"silent inside the body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"}};
  for (const Case& c : cases) {
    LoopbackServer server([&c](Connection& conn) {
      conn.ReadRequest();
      conn.Send(c.Before);
      conn.SleepMs(30000);
    });
    constexpr std::int32_t kTimeoutMs = 400;
    auto start = Clock::now();
    Outcome o = SendLink("GET", server.Url("/"), 0, kTimeoutMs);
    auto elapsed = MsSince(start);
    ExpectFailure(o, "Connection timed out");
    // Never before the timeout; the upper bound only catches a client that waits on.
    EXPECT_GE(elapsed, kTimeoutMs) << c.What;
    EXPECT_LT(elapsed, 5000) << c.What;
  }
}

// The idle clock runs from the last piece of the answer: whole lines dripped under the
// timeout keep the exchange alive however long it lasts, bytes that complete no line do
// not (else a peer could hold a slot for 300 KB of header bytes times the timeout).
TEST(IdleTimeout, OnlyWholeLinesKeepTheHeaderBlockAlive) {
  constexpr std::int32_t kTimeoutMs = 1000;
  const std::string answer = "HTTP/1.1 200 OK\r\nX-A: 1\r\nX-B: 2\r\nX-C: 3\r\nContent-Length: 3\r\n\r\nabc";
  struct Case {
    const char* What;
    std::vector<std::string> Pieces;  // sent apart
    int GapMs;
    bool Ok;
  };
  std::vector<std::string> lines, bytes;
  for (std::size_t at = 0; at < answer.size();) {
    const std::size_t end = std::min(answer.find('\n', at), answer.size() - 1) + 1;
    lines.push_back(answer.substr(at, end - at));
    at = end;
  }
  for (char c : answer) bytes.emplace_back(1, c);
  const Case cases[] = {{"a line every 300 ms", lines, 300, true},
                        {"a byte every 100 ms", bytes, 100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    LoopbackServer server([&c](Connection& conn) {
      conn.ReadRequest();
      for (std::size_t i = 0; i < c.Pieces.size(); ++i) {
        if (i > 0) conn.SleepMs(c.GapMs);
        if (!conn.Send(c.Pieces[i])) return;
      }
    });
    const auto start = Clock::now();
    const Outcome o = SendLink("GET", server.Url("/"), 0, kTimeoutMs);
    const auto elapsed = MsSince(start);
    if (c.Ok) {
      ASSERT_TRUE(o.Ok) << o.Error << " after " << elapsed << " ms";
      EXPECT_EQ(o.Status, 200);
      EXPECT_EQ(o.Body, "abc");
      EXPECT_GT(elapsed, kTimeoutMs);  // longer in total than the timeout
    } else {
      ExpectFailure(o, "Connection timed out");
      EXPECT_GE(elapsed, kTimeoutMs);
      EXPECT_LT(elapsed, kTimeoutMs + 4000) << "the drip kept the exchange alive";
    }
  }
}

// A chunked answer whose body never ends in a piece: bytes keep coming, yet no body block
// and no end. The server streams for ten seconds at most, so a hang shows as a slow failure.
struct EndlessCase {
  const char* Name;
  std::string Start, Repeated;
  ::testing::Matcher<const std::string&> Error;  // GET and POST; HEAD reads no body and gets 200
};

void PrintTo(const EndlessCase& c, std::ostream* os) {
  *os << c.Name;
}

class EndlessChunkedBody : public ::testing::TestWithParam<EndlessCase> {};

TEST_P(EndlessChunkedBody, EndsSoonWithAnError) {
  const EndlessCase& p = GetParam();
  LoopbackServer server([&p](Connection& c) {
    c.ReadRequest();
    if (!c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + p.Start)) return;
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end && c.Send(p.Repeated)) c.SleepMs(1);
  });
  for (const std::string method : {"HEAD", "GET", "POST"}) {
    SCOPED_TRACE(method);
    const auto start = Clock::now();
    // A timeout wide enough that a loaded machine's late server still answers HEAD in it.
    const Outcome o = SendLink(method, server.Url("/"), 102400, 1000);
    EXPECT_LT(MsSince(start), 5000);
    if (method == "HEAD") {
      EXPECT_TRUE(o.Ok) << o.Error;
      EXPECT_EQ(o.Status, 200);
    } else {
      EXPECT_FALSE(o.Ok);
      EXPECT_EQ(o.Status, 500);
      EXPECT_THAT(o.Error, p.Error);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EndlessChunkedBody,
    ::testing::Values(
        // extension bytes are no piece of the answer: the idle timeout runs on
        EndlessCase{"ChunkExtension", "1;ext=", std::string(200, 'e'), "Connection timed out"},
        // trailer lines are, but they count against the bound on header bytes
        EndlessCase{"Trailers", "3\r\nabc\r\n0\r\n", ManyHeaderLines(4096),
                    ::testing::MatchesRegex("Too large response headers: [0-9]+ > 307200")}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(IdleTimeout, BodyPiecesFasterThanTheTimeoutNeverTimeOut) {
  LoopbackServer server([](Connection& c) {
    c.ReadRequest();
    c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    for (int i = 0; i < 8; ++i) {
      c.SleepMs(200);
      if (!c.Send("1\r\nx\r\n")) return;
    }
    c.Send("0\r\n\r\n");
  });
  const auto start = Clock::now();
  const Outcome o = SendLink("GET", server.Url("/"), 0, 1000);
  ASSERT_TRUE(o.Ok) << o.Error;
  EXPECT_EQ(o.Body, "xxxxxxxx");
  EXPECT_GT(MsSince(start), 1000);  // longer in total than the timeout
}

TEST(DownloadCap, EndlessBodyStopsAtCapPlusOneWithSuccess) {
  LoopbackServer server([](Connection& c) {
    c.ReadRequest();
    c.Send("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n");
    const std::string block(1000, 'x');
    while (c.Send(block)) {
    }
  });
  for (const char* method : {"GET", "POST"}) {
    for (std::int32_t cap : {1, 5000, 102400}) {
      Outcome o = SendLink(method, server.Url("/stream"), cap);
      ASSERT_TRUE(o.Ok) << method << " " << cap << ": " << o.Error;
      EXPECT_EQ(o.Status, 200);
      EXPECT_EQ(o.Body.size(), static_cast<std::size_t>(cap) + 1) << method;
    }
  }
}

TEST(DownloadCap, ExactlyCapPlusOneBytesThenSilenceIsSuccess) {
  LoopbackServer server([](Connection& c) {
    c.ReadRequest();
    c.Send("HTTP/1.1 200 OK\r\n\r\n0123456789");
    c.SleepMs(30000);
  });
  Outcome o = SendLink("GET", server.Url("/"), 9, 2000);
  ASSERT_TRUE(o.Ok) << o.Error;
  EXPECT_EQ(o.Body, "0123456789");
}

TEST(HttpClientObject, MovesKeepTheClientAndLeaveAnEmptyOne) {
  LoopbackServer server(ReplyWith("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n"));
  HttpClient first;
  HttpClient client(std::move(first));
  HttpClient other;
  other = std::move(client);
  EXPECT_FALSE(client.Perform("GET", server.Url("/")));  // moved-from: an error, not a crash
  EXPECT_EQ(client.LastErrorText(), "No HTTP client");
  other.SetTimeout(std::chrono::milliseconds(20000));
  EXPECT_TRUE(other.Perform("GET", server.Url("/"))) << other.LastErrorText();
  EXPECT_EQ(other.ResultCode(), 204);
}

// A client used again reads its answer as a fresh client would. libcurl 7.88 keeps a
// pointer to the last stored header line of the previous exchange on its handle; a folded
// line right after the next status line then wrote through it into freed memory.
TEST(HttpClientObject, SecondExchangeReadsItsAnswerAsAFreshClient) {
  const std::string folded = "HTTP/1.1 301 Moved\r\n continued: 0\r\nContent-Length: 0\r\n\r\n";
  const std::string plain = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
  for (const std::string& second : {folded, plain}) {
    SCOPED_TRACE(second);
    LoopbackServer server([&second](Connection& c) {
      const std::string request = c.ReadRequest();
      c.Send(request.find("/first") != std::string::npos
                 ? "HTTP/1.1 200 OK\r\nX-Header-Stored-By-The-Library: yes\r\nContent-Length: 0\r\n\r\n"
                 : second);
      c.Close();
    });
    HttpClient fresh;
    const bool freshOk = fresh.Perform("HEAD", server.Url("/second"));
    HttpClient reused;
    ASSERT_TRUE(reused.Perform("HEAD", server.Url("/first")));
    EXPECT_EQ(reused.ResultCode(), 200);
    EXPECT_EQ(reused.Perform("HEAD", server.Url("/second")), freshOk);
    EXPECT_EQ(reused.ResultCode(), fresh.ResultCode());
    EXPECT_EQ(reused.ResponseHeaders(), fresh.ResponseHeaders());
    EXPECT_EQ(reused.LastErrorText(), fresh.LastErrorText());
  }
}

// A sender that cannot have what its exchange needs fails with a text, as any exchange
// does, never with an exception: here every descriptor is taken, so the transfer loop
// that would drive the exchange cannot be made. The link is sent once before, so that
// what a process sets up once (the trust store) is there, as in a run under way.
TEST(SenderDeathTest, NoDescriptorLeftIsAFailureWithAText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const test::UbsanGoesOnInChildren ubsan;
  EXPECT_EXIT(
      {
        LoopbackServer server(ReplyWith("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
        std::string problems;
        if (const Outcome first = SendLink("GET", server.Url("/")); !first.Ok)
          problems += "the first send failed: " + first.Error + "\n";
        int highest = -1;
        for (int fd = 0; fd < 65536; ++fd)
          if (::fcntl(fd, F_GETFD) != -1) highest = fd;
        rlimit lim{};
        ::getrlimit(RLIMIT_NOFILE, &lim);
        const rlim_t old = lim.rlim_cur;
        lim.rlim_cur = static_cast<rlim_t>(highest + 1);
        std::vector<int> taken;
        if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) problems += "cannot lower the open-file limit\n";
        for (int fd; problems.empty() && (fd = ::dup(0)) >= 0;) taken.push_back(fd);
        Outcome o;
        try {
          o = SendLink("GET", server.Url("/"));
        } catch (const std::exception& e) {
          problems += std::string("an exception: ") + e.what() + "\n";
        }
        for (const int fd : taken) ::close(fd);
        lim.rlim_cur = old;
        ::setrlimit(RLIMIT_NOFILE, &lim);
        if (o.Ok || o.Status != 500 ||
            o.Error != "The HTTP library could not create a client (out of memory or descriptors)")
          problems += "the sender gave " + std::to_string(o.Status) + " \"" + o.Error + "\"\n";
        if (server.ConnectionCount() != 1) problems += "a request was sent without descriptors\n";
        std::fputs(problems.c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(problems.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Hundreds of senders at once, as in a run with many worker slots: every one gets its
// own answer back and no exchange is lost.
TEST(ConcurrentSenders, ManyWorkersEachGetTheirOwnAnswer) {
  test::LoopbackServer server([](test::Connection& c) {
    std::string req = c.ReadRequest();
    std::string path = req.substr(req.find(' ') + 1);
    path = path.substr(0, path.find(' '));
    c.SleepMs(20);
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(path.size()) + "\r\n\r\n" + path);
  });
  constexpr int kWorkers = 300;
  std::vector<Outcome> outcomes(kWorkers);
  std::vector<std::thread> threads;
  for (int i = 0; i < kWorkers; ++i)
    threads.emplace_back([&, i] {
      outcomes[i] =
          SendLink(i % 3 == 0 ? "POST" : "GET", server.Url("/n" + std::to_string(i)), 102400, 10000);
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < kWorkers; ++i) {
    ASSERT_TRUE(outcomes[i].Ok) << i << ": " << outcomes[i].Error;
    EXPECT_EQ(outcomes[i].Body, "/n" + std::to_string(i));
  }
  EXPECT_EQ(server.ConnectionCount(), static_cast<std::size_t>(kWorkers));
}

}  // namespace
}  // namespace qm
