// The flags that say how the requests ask: --user-agent, --header, --proxy, --ca-file and
// --insecure, parsed, and then taken by the real program against loopback servers.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "http/HttpLayer.h"
#include "tests/cli/ChildProcess.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestAuthority.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestProxy.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

BatchArguments Parsed(std::vector<std::string> flags) {
  flags.insert(flags.begin(), "p");
  return ParseBatchArguments(flags);
}

TEST(AskingFlags, ParsedIntoTheRunsScope) {
  const ExchangeOptions defaults = Parsed({}).Scope.Exchange;
  EXPECT_FALSE(defaults.UserAgent);
  EXPECT_TRUE(defaults.Headers.empty());
  EXPECT_EQ(defaults.Proxy, ProxyMode::None);
  EXPECT_EQ(defaults.CaFile, "");
  EXPECT_FALSE(defaults.Insecure);

  const BatchArguments parsed =
      Parsed({"--user-agent", "", "--header", "Accept-Language: fr", "--header=X-B: 2", "--proxy",
              "socks5h://u:p@127.0.0.1:1080", "--insecure", "list.txt"});
  ASSERT_EQ(parsed.Error, "");
  const ExchangeOptions& e = parsed.Scope.Exchange;
  EXPECT_EQ(e.UserAgent.value_or("none"), "");
  EXPECT_EQ(e.Headers, (std::vector<std::string>{"Accept-Language: fr", "X-B: 2"}));
  EXPECT_EQ(e.Proxy, ProxyMode::Given);
  EXPECT_EQ(e.ProxyUrl, "socks5h://u:p@127.0.0.1:1080");
  EXPECT_TRUE(e.Insecure);
  EXPECT_EQ(Parsed({"--proxy", "env"}).Scope.Exchange.Proxy, ProxyMode::Environment);
  EXPECT_EQ(Parsed({"--proxy", "http://127.0.0.1:1", "--proxy", "none"}).Scope.Exchange.Proxy,
            ProxyMode::None);

  test::TestAuthority authority;
  EXPECT_EQ(Parsed({"--ca-file", authority.AuthorityFile()}).Scope.Exchange.CaFile,
            authority.AuthorityFile());
}

TEST(AskingFlags, WrongValuesAreRefused) {
  test::TestAuthority authority;
  const std::string missing = authority.Folder() + "/none.pem";
  struct Case {
    std::vector<std::string> Flags;
    std::string Error;
  } cases[] = {
      {{"--header", "Host: elsewhere.invalid"},
       "wrong --header 'Host: elsewhere.invalid': the client writes Host itself"},
      {{"--header", "Content-Length: 3"},
       "wrong --header 'Content-Length: 3': the client writes Content-Length itself"},
      {{"--header", "X-A"}, "wrong --header 'X-A': a header line is 'Name: value'"},
      {{"--header", "X-A: 1\r\nX-B: 2"},
       "wrong --header 'X-A: 1\r\nX-B: 2': a header line must not hold a line break"},
      {{"--user-agent", "A\nB"}, "wrong --user-agent: it must not hold a line break"},
      {{"--proxy", "proxy.invalid:3128"},
       "wrong --proxy 'proxy.invalid:3128': a proxy is http://HOST[:PORT] or socks5h://HOST[:PORT] (or none, "
       "env)"},
      // The password stays out of the message.
      {{"--proxy", "https://user:hunter2@proxy.invalid:3128"},
       "wrong --proxy proxy.invalid:3128: a proxy is http://HOST[:PORT] or socks5h://HOST[:PORT] (or none, "
       "env)"},
      {{"--ca-file", ""}, "--ca-file needs a file name"},
      {{"--ca-file", missing},
       "wrong --ca-file: \"" + missing + "\" holds no PEM certificate that can be read"},
      {{"--ca-file", authority.ServerKeyFile()},
       "wrong --ca-file: \"" + authority.ServerKeyFile() + "\" holds no PEM certificate that can be read"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parsed(c.Flags).Error, c.Error) << c.Flags[1];
}

TEST(AskingFlags, HelpListsEveryOne) {
  const std::string help = UsageText("quillmark.ini");
  for (const char* flag : {"--user-agent TEXT", "--header 'NAME: VALUE'", "--proxy none|env|URL",
                           "--ca-file FILE", "--insecure"})
    EXPECT_NE(help.find(flag), std::string::npos) << flag;
}

// The program over a list of links, in a folder of its own.
class AskingRunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitHttpLayer(); }
  void SetUp() override {
    fs::copy_file(QM_CHECK_PROGRAM, program_);
    fs::create_directory(work_);
  }

  test::Finished Run(const std::vector<std::string>& links, std::vector<std::string> flags,
                     std::vector<std::string> environment = {}) {
    std::string list;
    for (const std::string& link : links) list += link + "\r\n";
    test::WriteBytes(work_ / "urls.txt", list);
    flags.insert(flags.begin(), program_);
    flags.insert(flags.end(), {"--fresh", "--format", "jsonl", "--report", "records.jsonl", "urls.txt"});
    environment.push_back("XDG_CONFIG_HOME=" + dir_ / "config");
    return test::RunToEnd({flags, work_.string(), false, 0, environment, std::nullopt});
  }
  // The one record of the run's one link.
  nlohmann::json Record() const {
    const std::vector<std::string> lines = test::TextLines(test::ReadBytes(work_ / "records.jsonl"));
    EXPECT_EQ(lines.size(), 1u);
    return lines.empty() ? nlohmann::json() : nlohmann::json::parse(lines[0]);
  }

  test::TempDir dir_;
  std::string program_ = dir_ / "quillmark-check";
  fs::path work_ = dir_.Path() / "work";
  test::LoopbackServer origin_{test::ReplyWith("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")};
};

TEST_F(AskingRunTest, UserAgentAndHeaderLinesReachTheServer) {
  const test::Finished run =
      Run({origin_.Url("/a")}, {"--user-agent", "Probe/3", "--header", "Accept-Language: fr", "--header",
                                "Authorization: Bearer t0k"});
  ASSERT_EQ(run.Code, 0) << run.Err;
  ASSERT_EQ(origin_.Requests().size(), 1u);
  const std::string sent = origin_.Requests()[0];
  EXPECT_NE(sent.find("\r\nUser-Agent: Probe/3\r\nAccept-Language: fr\r\nAuthorization: Bearer t0k\r\n\r\n"),
            std::string::npos)
      << sent;
  EXPECT_EQ(sent.find("Trident"), std::string::npos);

  const test::Finished refused = Run({origin_.Url("/b")}, {"--header", "Transfer-Encoding: chunked"});
  EXPECT_EQ(refused.Code, 1);
  EXPECT_NE(refused.Err.find("wrong --header 'Transfer-Encoding: chunked'"), std::string::npos)
      << refused.Err;
  EXPECT_EQ(origin_.Requests().size(), 1u);
}

// The environment's proxy is used only with --proxy env, and no_proxy keeps a host out.
TEST_F(AskingRunTest, ProxyOnlyWhenAskedFor) {
  test::TestProxy proxy;
  const std::vector<std::string> env = {"http_proxy=" + proxy.Url(), "HTTP_PROXY=" + proxy.Url(),
                                        "all_proxy=" + proxy.Url()};
  struct Case {
    const char* Name;
    std::vector<std::string> Flags, Environment;
    const char* Status;
    bool ThroughProxy;
  } cases[] = {
      {"default", {}, env, "200", false},
      {"--proxy none", {"--proxy", "none"}, env, "200", false},
      {"--proxy env", {"--proxy", "env"}, env, "203", true},
      {"--proxy env, no_proxy",
       {"--proxy", "env"},
       {"http_proxy=" + proxy.Url(), "no_proxy=127.0.0.1"},
       "200",
       false},
      {"--proxy URL", {"--proxy", proxy.Url()}, {"no_proxy=127.0.0.1"}, "203", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::size_t proxied = proxy.Requests().size(), direct = origin_.Requests().size();
    const test::Finished run = Run({origin_.Url("/p")}, c.Flags, c.Environment);
    ASSERT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(Record()["outcome"], c.Status);
    EXPECT_EQ(proxy.Requests().size(), proxied + (c.ThroughProxy ? 1 : 0));
    EXPECT_EQ(origin_.Requests().size(), direct + (c.ThroughProxy ? 0 : 1));
  }
}

TEST_F(AskingRunTest, UnreachableProxyIsAnErrorThatNamesIt) {
  const std::string port = std::to_string(test::RefusedPort());
  const test::Finished run = Run({origin_.Url("/u")}, {"--proxy", "http://me:hunter2@127.0.0.1:" + port});
  EXPECT_EQ(run.Code, 2) << run.Err;
  const nlohmann::json record = Record();
  EXPECT_EQ(record["outcome"], "error");
  EXPECT_EQ(record["error"], "Proxy 127.0.0.1:" + port + " refused the connection");
  EXPECT_EQ(test::TextLines(test::ReadBytes(work_ / "urls-error.txt")),
            std::vector<std::string>{origin_.Url("/u")});
  for (const std::string& text : {run.Out, run.Err, test::ReadBytes(work_ / "records.jsonl")})
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
  EXPECT_TRUE(origin_.Requests().empty());
}

TEST_F(AskingRunTest, PrivateCertificatesTrustedWhenAsked) {
  test::TestAuthority authority;
  test::LoopbackServer secure(test::ReplyWith("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), authority);
  const std::string notice = "Certificates are not verified (--insecure)";
  struct Case {
    const char* Name;
    std::vector<std::string> Flags;
    const char* Status;
  } cases[] = {
      {"default", {}, "error"},
      {"--ca-file", {"--ca-file", authority.AuthorityFile()}, "200"},
      {"--insecure", {"--insecure"}, "200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const test::Finished run = Run({secure.Url("/s")}, c.Flags);
    EXPECT_EQ(Record()["outcome"], c.Status) << run.Err;
    // Once in the log (standard output) of a run that checks nothing, and nowhere else.
    const bool insecure = c.Flags == std::vector<std::string>{"--insecure"};
    std::size_t said = 0;
    for (std::size_t at = run.Out.find(notice); at != std::string::npos; at = run.Out.find(notice, at + 1))
      ++said;
    EXPECT_EQ(said, insecure ? 1u : 0u) << run.Out;
  }
}

}  // namespace
}  // namespace qm
