// Which authorities HTTPS answers are checked against, through both drivers of an
// exchange: the synchronous senders and a transfer loop.
#include "http/TrustStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "http/HttpLayer.h"
#include "http/TransferLoop.h"
#include "tests/http/SendLink.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestAuthority.h"

namespace qm {
namespace {

using test::LoopbackServer;
using test::Outcome;
using test::TestAuthority;

// Sets SSL_CERT_FILE and SSL_CERT_DIR (unset when empty) and reloads the store; puts both
// back as they were at the end.
class TrustEnvironment {
 public:
  TrustEnvironment(const std::string& file, const std::string& directory)
      : file_(Get("SSL_CERT_FILE")), directory_(Get("SSL_CERT_DIR")) {
    Set("SSL_CERT_FILE", file);
    Set("SSL_CERT_DIR", directory);
    ReloadTrustStore();
  }
  ~TrustEnvironment() {
    Set("SSL_CERT_FILE", file_.value_or(""));
    Set("SSL_CERT_DIR", directory_.value_or(""));
    ReloadTrustStore();
  }

 private:
  static std::optional<std::string> Get(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void Set(const char* name, const std::string& value) {
    if (value.empty())
      ::unsetenv(name);
    else
      ::setenv(name, value.c_str(), 1);
  }
  std::optional<std::string> file_, directory_;
};

struct TrustCase {
  const char* Name;
  bool AuthorityInFile, AuthorityInDirectory, MissingFile;
  const char* Error;  // "" when the answer must come through
};

void PrintTo(const TrustCase& c, std::ostream* os) {
  *os << c.Name;
}

class Trust : public ::testing::TestWithParam<TrustCase> {};

TEST_P(Trust, AnswerOrRefusalSyncAndOnALoop) {
  if (!TlsAvailable()) GTEST_SKIP() << "no TLS in this libcurl";
  const TrustCase& c = GetParam();
  TestAuthority authority;
  LoopbackServer server(test::ReplyWith("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"), authority);
  const std::string missing = authority.Folder() + "/no-such-bundle.pem";
  // An unset SSL_CERT_FILE leaves libcurl's own bundle, which lacks the test authority.
  TrustEnvironment environment(c.MissingFile       ? missing
                               : c.AuthorityInFile ? authority.AuthorityFile()
                                                   : "",
                               c.AuthorityInDirectory ? authority.AuthorityDirectory() : "");
  std::string error = c.Error;
  if (c.MissingFile) error += missing;
  TransferLoop loop;
  for (const bool onLoop : {false, true}) {
    SCOPED_TRACE(onLoop ? "transfer loop" : "synchronous sender");
    const Outcome o = onLoop ? test::SendLinkOnLoop(loop, "GET", server.Url("/"), 0, 20000)
                             : test::SendLink("GET", server.Url("/"), 0, 20000);
    if (error.empty()) {
      EXPECT_TRUE(o.Ok) << o.Error;
      EXPECT_EQ(o.Status, 200);
      EXPECT_EQ(o.Body, "ok");
    } else {
      EXPECT_FALSE(o.Ok);
      EXPECT_EQ(o.Status, 500);
      EXPECT_EQ(o.Error, error);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Authorities, Trust,
    ::testing::Values(TrustCase{"InCertFile", true, false, false, ""},
                      TrustCase{"OnlyInCertDirectory", false, true, false, ""},
                      TrustCase{"Unknown", false, false, false,
                                "SSL certificate problem: unable to get local issuer certificate"},
                      // Left to libcurl, which fails every HTTPS link with its own text.
                      TrustCase{"CertFileMissing", false, true, true, "error setting certificate file: "}),
    [](const ::testing::TestParamInfo<TrustCase>& info) { return std::string(info.param.Name); });

// Later connections to a host resume the TLS session of an earlier one, whichever loop
// made it (a run's, or the one a synchronous sender makes for its call), yet each request
// still opens a connection of its own.
TEST(TlsSessions, SharedByEveryLoop) {
  if (!TlsAvailable()) GTEST_SKIP() << "no TLS in this libcurl";
  TestAuthority authority;
  TrustEnvironment environment(authority.AuthorityFile(), "");
  std::mutex mutex;
  std::vector<bool> resumed;
  LoopbackServer server(
      [&](test::Connection& c) {
        c.ReadRequest();
        {
          std::lock_guard lock(mutex);
          resumed.push_back(c.TlsResumed());
        }
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
      },
      authority);
  TransferLoop first, second;
  const std::string url = server.Url("/");
  for (int round = 0; round < 2; ++round) {
    for (TransferLoop* loop : {&first, &second, static_cast<TransferLoop*>(nullptr)}) {
      const Outcome o = loop ? test::SendLinkOnLoop(*loop, "HEAD", url) : test::SendLink("HEAD", url);
      EXPECT_TRUE(o.Ok) << o.Error;
    }
  }
  EXPECT_EQ(server.ConnectionCount(), 6u);
  std::lock_guard lock(mutex);
  ASSERT_EQ(resumed.size(), 6u);
  EXPECT_FALSE(resumed[0]);
  for (std::size_t i = 1; i < resumed.size(); ++i) EXPECT_TRUE(resumed[i]) << "connection " << i;
}

// The store is what the handles see, not a copy of the environment at start-up: the
// locations follow the variables, and libcurl's own defaults stand in for unset ones.
TEST(TrustLocationsTest, VariablesReplaceLibraryDefaults) {
  const TrustLocations defaults = [] {
    TrustEnvironment none("", "");
    return CurrentTrustLocations();
  }();
  EXPECT_FALSE(defaults.File.empty() && defaults.Directory.empty())
      << "libcurl names no CA file or directory";
  TrustEnvironment custom("/some/bundle.pem", "/some/dir");
  const TrustLocations now = CurrentTrustLocations();
  EXPECT_EQ(now.File, "/some/bundle.pem");
  EXPECT_EQ(now.Directory, "/some/dir");
}

}  // namespace
}  // namespace qm
