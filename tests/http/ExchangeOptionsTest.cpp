// How a request asks beside its own lines: its User-Agent, the user's header lines (sent
// and masked in dumps), a proxy and the certificates trusted, against loopback servers.
#include "http/ExchangeOptions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "http/HttpClient.h"
#include "http/HttpLayer.h"
#include "http/HttpRequests.h"
#include "http/TrustStore.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/OutcomeKindPrint.h"
#include "tests/support/TestAuthority.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestProxy.h"

namespace qm {
namespace {

using test::LoopbackServer;
using test::ReplyWith;

constexpr const char* kOk = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

// One link as the worker sends it, with these options and an optional request dump.
SendResult Ask(const std::string& url, const ExchangeOptions& options, SendMethod method = SendMethod::Get,
               const std::string& requestDump = "") {
  SendRequest request;
  request.Method = method;
  request.Url = url;
  request.Timeout = std::chrono::milliseconds(20000);
  request.Options = options;
  request.RequestDumpPath = requestDump;
  request.WorkerNumber = 1;
  if (method == SendMethod::Post)
    AddPostRequestHeaders(url, request.RequestHeaders, request.Body, options.UserAgent);
  else
    AddGetRequestHeaders(url, request.RequestHeaders, options.UserAgent);
  HttpClient client;
  return Send(request, client);
}

// The request's header lines after the request line, up to the blank line.
std::vector<std::string> HeaderLines(const std::string& request) {
  std::vector<std::string> lines;
  std::size_t begin = request.find("\r\n") + 2;
  for (std::size_t end; (end = request.find("\r\n", begin)) != std::string::npos && end > begin;
       begin = end + 2)
    lines.push_back(request.substr(begin, end - begin));
  return lines;
}

TEST(HeaderLines, RefusedWhenTheyWouldChangeTheRequestsFraming) {
  struct Case {
    const char* Line;
    const char* Error;
  } cases[] = {
      {"Accept-Language: fr", ""},
      {"X-Api-Token: abc:def", ""},  // a colon in the value is the value's
      {"Cookie:", ""},
      {"X-Note: host: elsewhere", ""},  // the filter's words in a value of the user's
      {"Host: elsewhere", "the client writes Host itself"},
      {"content-length: 5", "the client writes Content-Length itself"},
      {"Transfer-Encoding: chunked", "the client writes Transfer-Encoding itself"},
      {"CONNECTION: close", "the client writes Connection itself"},
      {"Expect: 100-continue", "the client writes Expect itself"},
      {"Keep-Alive: 1", "the client writes Keep-Alive itself"},
      {"Upgrade: h2c", "the client writes Upgrade itself"},
      {"User-Agent: x", "the User-Agent is set with --user-agent"},
      {"Range: bytes=0-1", "the Range line is the byte cap's (--max-bytes)"},
      {"X-A: 1\r\nHost: b", "a header line must not hold a line break"},
      {"X-A: 1\nX-B: 2", "a header line must not hold a line break"},
      {"NoColon", "a header line is 'Name: value'"},
      {": value", "a header line needs a name before its ':'"},
      {"Bad Name: v", "'Bad Name' is no header name"},
      {"X-A : v", "'X-A ' is no header name"},
  };
  for (const Case& c : cases) EXPECT_EQ(HeaderLineError(c.Line), c.Error) << c.Line;
  EXPECT_EQ(HeaderLineError(std::string("X-A: a\0b", 8)), "a header line must not hold a line break");
}

TEST(HeaderLines, SecretValuesAreMasked) {
  struct Case {
    const char* Line;
    const char* Shown;
  } cases[] = {
      {"Authorization: Bearer abc", "Authorization: ********"},
      {"proxy-authorization: Basic eA==", "proxy-authorization: ********"},
      {"Cookie: session=1", "Cookie: ********"},
      {"X-API-Key: 123", "X-API-Key: ********"},
      {"X-Auth-User: me", "X-Auth-User: ********"},
      {"Private-Token: t", "Private-Token: ********"},
      {"X-Client-Secret: s", "X-Client-Secret: ********"},
      {"Accept-Language: fr", "Accept-Language: fr"},
      {"X-Keyboard-Layout: de", "X-Keyboard-Layout: ********"},  // "key" anywhere: rather too many
      {"Referer: https://example.invalid/?token=1", "Referer: https://example.invalid/?token=1"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskedHeaderLine(c.Line), c.Shown) << c.Line;
}

TEST(ProxyUrls, OnlyHttpAndSocks5hWithAHost) {
  EXPECT_EQ(ProxyUrlError("http://127.0.0.1:3128"), "");
  EXPECT_EQ(ProxyUrlError("HTTP://user:pw@proxy.invalid"), "");
  EXPECT_EQ(ProxyUrlError("socks5h://127.0.0.1:1080/"), "");
  for (const char* wrong : {"127.0.0.1:3128", "https://p.invalid", "socks5://p.invalid", "ftp://p.invalid"})
    EXPECT_EQ(ProxyUrlError(wrong), "a proxy is http://HOST[:PORT] or socks5h://HOST[:PORT]") << wrong;
  EXPECT_EQ(ProxyUrlError("http://:3128"), "the proxy URL names no host");
  for (const char* wrong : {"http://p.invalid:0", "http://p.invalid:65536", "http://p.invalid:8o"})
    EXPECT_EQ(ProxyUrlError(wrong), "the proxy's port is 1 to 65535") << wrong;
  EXPECT_EQ(ProxyUrlError("http://p.invalid/path"), "a proxy URL has no path");
  EXPECT_EQ(ProxyHostAndPort("http://user:secret@p.invalid:3128"), "p.invalid:3128");
  EXPECT_EQ(ProxyHostAndPort("socks5h://p.invalid"), "p.invalid:1080");
}

class ExchangeOptionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitHttpLayer(); }
};

// After the client's own lines: the User-Agent (the user's, or none), then the user's lines
// in their order, each once.
TEST_F(ExchangeOptionsTest, UserAgentAndHeaderLinesOnTheWire) {
  LoopbackServer server(ReplyWith(kOk));
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.Port());
  const auto asking = [](std::optional<std::string> agent, std::vector<std::string> lines = {}) {
    ExchangeOptions options;
    options.UserAgent = std::move(agent);
    options.Headers = std::move(lines);
    return options;
  };
  struct Case {
    const char* Name;
    ExchangeOptions Options;
    std::vector<std::string> Lines;
  } cases[] = {
      {"default",
       asking(std::nullopt),
       {host, "Keep-Alive: 300", "Connection: keep-alive", "Range: bytes=0-10", kUserAgentLine}},
      {"own agent",
       asking("Probe/2.0 (+https://example.invalid/bot; host: x)"),
       {host, "Keep-Alive: 300", "Connection: keep-alive", "Range: bytes=0-10",
        "User-Agent: Probe/2.0 (+https://example.invalid/bot; host: x)"}},
      {"no agent", asking(""), {host, "Keep-Alive: 300", "Connection: keep-alive", "Range: bytes=0-10"}},
      {"two lines",
       asking(std::nullopt,
              {"Accept-Language: fr", "Authorization: Bearer abc", "Accept: text/html", "X-Empty:"}),
       {host, "Keep-Alive: 300", "Connection: keep-alive", "Range: bytes=0-10", kUserAgentLine,
        "Accept-Language: fr", "Authorization: Bearer abc", "Accept: text/html", "X-Empty:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::size_t before = server.Requests().size();
    SendRequest request;
    request.Url = server.Url("/p");
    request.Method = SendMethod::Get;
    request.DownloadCap = 10;
    request.Timeout = std::chrono::milliseconds(20000);
    request.Options = c.Options;
    AddGetRequestHeaders(request.Url, request.RequestHeaders, c.Options.UserAgent);
    HttpClient client;
    const SendResult result = Send(request, client);
    ASSERT_TRUE(result.Outcome.Answered()) << result.Outcome.Text;
    ASSERT_EQ(server.Requests().size(), before + 1);
    const std::string sent = server.Requests().back();
    EXPECT_EQ(sent.substr(0, sent.find("\r\n")), "GET /p HTTP/1.1");
    EXPECT_EQ(HeaderLines(sent), c.Lines);
  }
}

TEST_F(ExchangeOptionsTest, RequestDumpShowsTheLinesWithSecretsMasked) {
  LoopbackServer server(ReplyWith(kOk));
  test::TempDir dir;
  const std::string dump = dir / "request.txt";
  ExchangeOptions options;
  options.UserAgent = "Probe/2.0";
  options.Headers = {"Cookie: session=abc", "Accept-Language: fr", "X-Api-Key: k123"};
  const SendResult result = Ask(server.Url("/d"), options, SendMethod::Head, dump);
  ASSERT_TRUE(result.Outcome.Answered()) << result.Outcome.Text;
  EXPECT_EQ(test::ReadBytes(dump),
            "HEAD /d HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: Probe/2.0\r\nConnection: Keep-Alive\r\n"
            "Cookie: ********\r\nAccept-Language: fr\r\nX-Api-Key: ********\r\n\r\n");
  // The secrets themselves went to the server.
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_NE(server.Requests()[0].find("\r\nCookie: session=abc\r\n"), std::string::npos);
  EXPECT_NE(server.Requests()[0].find("\r\nX-Api-Key: k123\r\n"), std::string::npos);
}

TEST_F(ExchangeOptionsTest, GivenProxyCarriesEveryLink) {
  test::TestProxy proxy;
  LoopbackServer origin(ReplyWith(kOk));
  ExchangeOptions options;
  options.Proxy = ProxyMode::Given;
  options.ProxyUrl = "http://user:pa55@127.0.0.1:" + std::to_string(proxy.Port());
  options.Headers = {"X-Mine: 1"};
  const std::string url = origin.Url("/via?q=1");
  const SendResult result = Ask(url, options);
  ASSERT_TRUE(result.Outcome.Answered()) << result.Outcome.Text;
  EXPECT_EQ(*result.Outcome.StatusCode, 203);  // the proxy's own answer
  EXPECT_TRUE(origin.Requests().empty());
  ASSERT_EQ(proxy.Requests().size(), 1u);
  const std::string sent = proxy.Requests()[0];
  EXPECT_EQ(sent.substr(0, sent.find("\r\n")), "GET " + url + " HTTP/1.1");
  EXPECT_NE(sent.find("\r\nProxy-Authorization: Basic dXNlcjpwYTU1\r\n"), std::string::npos) << sent;
  EXPECT_NE(sent.find("\r\nX-Mine: 1\r\n"), std::string::npos) << sent;
  // With none, the same link goes to its host.
  const SendResult direct = Ask(url, {});
  ASSERT_TRUE(direct.Outcome.Answered()) << direct.Outcome.Text;
  EXPECT_EQ(*direct.Outcome.StatusCode, 200);
  EXPECT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(origin.Requests().size(), 1u);
}

TEST_F(ExchangeOptionsTest, EnvironmentProxyAndItsExceptions) {
  test::TestProxy proxy;
  LoopbackServer origin(ReplyWith(kOk));
  ExchangeOptions options;
  options.Proxy = ProxyMode::Environment;
  ::setenv("http_proxy", proxy.Url().c_str(), 1);
  const SendResult viaProxy = Ask(origin.Url("/e"), options);
  ::setenv("no_proxy", "127.0.0.1", 1);
  const SendResult direct = Ask(origin.Url("/e"), options);
  ::unsetenv("no_proxy");
  ::unsetenv("http_proxy");
  ASSERT_TRUE(viaProxy.Outcome.Answered()) << viaProxy.Outcome.Text;
  EXPECT_EQ(*viaProxy.Outcome.StatusCode, 203);
  ASSERT_TRUE(direct.Outcome.Answered()) << direct.Outcome.Text;
  EXPECT_EQ(*direct.Outcome.StatusCode, 200);
  EXPECT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(origin.Requests().size(), 1u);
}

TEST_F(ExchangeOptionsTest, ProxyFailuresNameTheProxyAndNoPassword) {
  const std::string refusedPort = std::to_string(test::RefusedPort());
  test::TestProxy refusing("HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n");
  test::TestAuthority authority;
  LoopbackServer secure(ReplyWith(kOk), authority);
  struct Case {
    const char* Name;
    std::string Proxy, Url, Text;
  } cases[] = {
      {"refused", "http://user:hunter2@127.0.0.1:" + refusedPort, "http://127.0.0.1:9/x",
       "Proxy 127.0.0.1:" + refusedPort + " refused the connection"},
      {"socks refused", "socks5h://127.0.0.1:" + refusedPort, "http://site.invalid/x",
       "Proxy 127.0.0.1:" + refusedPort + " refused the connection"},
      {"not found", "http://proxy.invalid:3128", "http://127.0.0.1:9/x", "Proxy proxy.invalid not found"},
      {"tunnel refused", "http://user:hunter2@127.0.0.1:" + std::to_string(refusing.Port()), secure.Url("/t"),
       "Proxy 127.0.0.1:" + std::to_string(refusing.Port()) + " would not connect to 127.0.0.1:" +
           std::to_string(secure.Port()) + ": it answered 407 (credentials needed)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ExchangeOptions options;
    options.Proxy = ProxyMode::Given;
    options.ProxyUrl = c.Proxy;
    const SendResult result = Ask(c.Url, options);
    EXPECT_FALSE(result.Outcome.Answered());
    EXPECT_EQ(result.Outcome.Kind, OutcomeKind::Proxy);
    EXPECT_EQ(result.Outcome.Text, c.Text);
    EXPECT_EQ(result.Outcome.Text.find("hunter2"), std::string::npos);
  }
  EXPECT_TRUE(secure.Requests().empty());
}

// An HTTPS link through the proxy's tunnel, checked against the certificates given.
TEST_F(ExchangeOptionsTest, HttpsThroughTheProxysTunnel) {
  if (!TlsAvailable()) GTEST_SKIP() << "no TLS in this libcurl";
  test::TestAuthority authority;
  LoopbackServer secure(ReplyWith(kOk), authority);
  test::TestProxy proxy;
  ExchangeOptions options;
  options.Proxy = ProxyMode::Given;
  options.ProxyUrl = proxy.Url();
  options.CaFile = authority.AuthorityFile();
  const SendResult result = Ask(secure.Url("/s"), options);
  ASSERT_TRUE(result.Outcome.Answered()) << result.Outcome.Text;
  EXPECT_EQ(*result.Outcome.StatusCode, 200);  // the server's, not the proxy's CONNECT answer
  EXPECT_EQ(result.ResponseHeaders, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(proxy.Requests()[0].rfind("CONNECT 127.0.0.1:" + std::to_string(secure.Port()) + " HTTP/1.1", 0),
            0u);
  ASSERT_EQ(secure.Requests().size(), 1u);
  EXPECT_EQ(secure.Requests()[0].rfind("GET /s HTTP/1.1\r\n", 0), 0u);
}

// A server of a private authority: refused by the system's authorities, trusted with its
// authority's file beside them, and not checked at all when asked.
TEST_F(ExchangeOptionsTest, PrivateAuthorityTrustedOnlyWhenAsked) {
  if (!TlsAvailable()) GTEST_SKIP() << "no TLS in this libcurl";
  test::TestAuthority authority;
  test::TestAuthority other;
  LoopbackServer secure(ReplyWith(kOk), authority);
  struct Case {
    const char* Name;
    std::string CaFile;
    bool Insecure, Answered;
  } cases[] = {
      {"system's alone", "", false, false},
      {"its authority", authority.AuthorityFile(), false, true},
      {"another authority", other.AuthorityFile(), false, false},
      {"not checked", "", true, true},
      {"system's again", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ExchangeOptions options;
    options.CaFile = c.CaFile;
    options.Insecure = c.Insecure;
    const SendResult result = Ask(secure.Url("/c"), options);
    EXPECT_EQ(result.Outcome.Answered(), c.Answered) << result.Outcome.Text;
    if (!c.Answered) {
      EXPECT_EQ(result.Outcome.Kind, OutcomeKind::Tls);
    }
  }
  EXPECT_EQ(CertificateFileError(authority.AuthorityFile()), "");
  EXPECT_NE(CertificateFileError(authority.Folder() + "/none.pem"), "");
  EXPECT_NE(CertificateFileError(authority.ServerKeyFile()), "");
}

}  // namespace
}  // namespace qm
