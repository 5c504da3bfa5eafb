// Host names looked up on the transfer loops and in the synchronous senders: answers,
// names without an address, lookups slower than the timeout, one lookup per name for
// every loop, and the hosts file. A name server of the test's own answers (SetNameServers).
#include "http/NameLookup.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "http/HttpLayer.h"
#include "http/TransferLoop.h"
#include "tests/http/SendLink.h"
#include "tests/support/DescriptorShortage.h"
#include "tests/support/DnsServer.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestFiles.h"

namespace qm {
namespace {

using test::DnsServer;
using test::LoopbackServer;
using test::Outcome;

// Names under "slow." answer after 2 s; under "nx.", "nodata.", "servfail.", "refused."
// and "bad." the answer of that kind; the rest 127.0.0.1.
DnsServer::Answer AnswerByName(const std::string& name) {
  using Kind = DnsServer::Answer::Kind;
  DnsServer::Answer answer;
  if (name.rfind("slow.", 0) == 0) answer.DelayMs = 2000;
  const std::pair<const char*, Kind> kinds[] = {{"nx.", Kind::NoSuchName},
                                                {"nodata.", Kind::NoAddress},
                                                {"servfail.", Kind::ServerFailure},
                                                {"refused.", Kind::Refused},
                                                {"bad.", Kind::Malformed}};
  for (const auto& [prefix, kind] : kinds)
    if (name.rfind(prefix, 0) == 0) answer.What = kind;
  return answer;
}

class NameLookupTest : public ::testing::Test {
 protected:
  void SetUp() override { SetNameServers(dns_.Address()); }
  void TearDown() override { SetNameServers(""); }

  // Each test's names are its own: the addresses found are kept for a minute.
  static std::string Unique(const std::string& name) {
    static int counter = 0;
    return name + "-" + std::to_string(++counter) + "." + std::to_string(::getpid()) + ".qm.test";
  }
  std::string UrlOn(const LoopbackServer& server, const std::string& host, const std::string& path = "/") {
    return "http://" + host + ":" + std::to_string(server.Port()) + path;
  }

  DnsServer dns_{AnswerByName};
  LoopbackServer server_{test::ReplyWith("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")};
  TransferLoop loop_;
};

TEST_F(NameLookupTest, AnswerNoAddressAndTooSlowSyncAndOnALoop) {
  struct Case {
    const char* Name;
    const char* Prefix;
    std::int32_t TimeoutMs;
    const char* Error;  // "" when the server's answer must come back
    bool AskedOnce;     // a failing name server is asked again
  } cases[] = {
      {"found", "fast.", 5000, "", true},
      {"no such name", "nx.", 5000, "Host not found", true},
      {"no address", "nodata.", 5000, "Host not found", true},
      // a name server that fails says nothing about the name
      {"server failure", "servfail.", 5000, "Name server failure", false},
      {"refused", "refused.", 5000, "Name server failure", false},
      {"answer that cannot be read", "bad.", 5000, "Name server failure", false},
      // the lookup counts within the exchange's idle timeout
      {"slower than the timeout", "slow.", 300, "Connection timed out", true},
  };
  for (const Case& c : cases) {
    for (const bool onLoop : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (onLoop ? ", transfer loop" : ", synchronous sender"));
      const std::string host = Unique(c.Prefix + std::string("name"));
      const std::size_t before = server_.Requests().size();
      const Outcome o = onLoop ? test::SendLinkOnLoop(loop_, "HEAD", UrlOn(server_, host), 0, c.TimeoutMs)
                               : test::SendLink("HEAD", UrlOn(server_, host), 0, c.TimeoutMs);
      if (c.AskedOnce)
        EXPECT_EQ(dns_.Queries(host), 1);
      else
        EXPECT_GE(dns_.Queries(host), 1);
      if (*c.Error) {
        EXPECT_FALSE(o.Ok);
        EXPECT_EQ(o.Error, c.Error);
        EXPECT_EQ(server_.Requests().size(), before);
        continue;
      }
      EXPECT_TRUE(o.Ok) << o.Error;
      EXPECT_EQ(o.Status, 200);
      ASSERT_EQ(server_.Requests().size(), before + 1);
      // the name, not the address, goes in the Host line
      EXPECT_NE(server_.Requests().back().find("\r\nHost: " + host + ":"), std::string::npos)
          << server_.Requests().back();
    }
  }
}

// The addresses found serve every loop and sender for a while; exchanges that wait for the
// same name at once share one lookup.
TEST_F(NameLookupTest, OneLookupPerNameForEveryLoopAndSender) {
  const std::string host = Unique("shared");
  TransferLoop second;
  EXPECT_TRUE(test::SendLinkOnLoop(loop_, "HEAD", UrlOn(server_, host)).Ok);
  EXPECT_TRUE(test::SendLinkOnLoop(second, "HEAD", UrlOn(server_, host)).Ok);
  EXPECT_TRUE(test::SendLink("HEAD", UrlOn(server_, host)).Ok);
  EXPECT_EQ(dns_.Queries(host), 1);

  const std::string together = Unique("together");
  constexpr int kExchanges = 20;
  std::vector<std::unique_ptr<HttpClient>> clients;
  std::atomic<int> ok{0}, ended{0};
  std::promise<void> allEnded;
  loop_.Post([&] {
    for (int i = 0; i < kExchanges; ++i) {
      HttpClient& client = *clients.emplace_back(std::make_unique<HttpClient>());
      client.SetTimeout(std::chrono::milliseconds(10000));
      ASSERT_TRUE(client.Begin("HEAD", UrlOn(server_, together)));
      loop_.StartTransfer(client, [&](bool success) {
        ok += success;
        if (++ended == kExchanges) allEnded.set_value();
      });
    }
  });
  allEnded.get_future().wait();
  EXPECT_EQ(ok, kExchanges);
  EXPECT_EQ(dns_.Queries(together), 1);
}

// Names in the hosts file are found without asking a name server, as the system's own
// lookups find them. The hosts file is replaced in a mount namespace of a child process.
TEST_F(NameLookupTest, HostsFileIsRead) {
  test::TempDir dir;
  const std::string hosts = dir / "hosts";
  test::WriteBytes(hosts, "127.0.0.1 localhost\n127.0.0.1 listed-in-hosts.qm.test\n");
  const std::string url = UrlOn(server_, "listed-in-hosts.qm.test");
  constexpr int kCannotMount = 3;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
      std::_Exit(kCannotMount);
    const Outcome o = test::SendLink("HEAD", url);
    std::_Exit(o.Ok && o.Status == 200 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCannotMount) GTEST_SKIP() << "no mount namespace here (needs root)";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the name in the hosts file was not found";
  EXPECT_EQ(dns_.Queries("listed-in-hosts.qm.test"), 0);
  EXPECT_EQ(server_.Requests().size(), 1u);
}

// What the client of an exchange on the test's loop says once it has ended.
struct Tried {
  bool Ok = false;
  bool Short = false;
  std::string Error;
  OutcomeKind Kind = OutcomeKind::Answered;
};

// A port of 127.0.0.1 that nothing listens on.
int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

Tried TryOnLoop(TransferLoop& loop, const std::string& url) {
  HttpClient client;
  std::promise<Tried> ended;
  loop.Post([&] {
    client.SetTimeout(std::chrono::milliseconds(5000));
    if (!client.Begin("HEAD", url)) {
      ended.set_value({false, client.ShortOfDescriptors(), client.LastErrorText(), client.LastError().Kind});
      return;
    }
    loop.StartTransfer(client, [&](bool ok) {
      ended.set_value({ok, client.ShortOfDescriptors(), client.LastErrorText(),
                       ok ? OutcomeKind::Answered : client.LastError().Kind});
    });
  });
  return ended.get_future().get();
}

struct ShortageCase {
  const char* Name;
  const char* Kind;  // the socket that cannot be had
  bool ByName;       // the URL names a host, so a lookup comes first
};

void PrintTo(const ShortageCase& c, std::ostream* os) {
  *os << c.Name;
}

class DescriptorShortageTest : public NameLookupTest, public ::testing::WithParamInterface<ShortageCase> {};

// An exchange whose socket, or whose name lookup's socket, cannot be had for want of
// descriptors says so, and the same exchange goes through once they are free again; a
// refused connection or a name without an address is no such want. libcurl and c-ares
// report the want only as a failed connect or a name server that refused.
TEST_P(DescriptorShortageTest, TheClientTellsAWantOfDescriptors) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const test::UbsanGoesOnInChildren ubsan;
  const auto [name, kind, byName] = GetParam();
  EXPECT_EXIT(
      {
        const std::string url = byName ? UrlOn(server_, Unique("short")) : server_.Url("/");
        std::string problems;
        const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
        for (const std::string& other : {refused, UrlOn(server_, Unique("nx.short"))})
          if (const Tried t = TryOnLoop(loop_, other);
              t.Ok || t.Short || t.Kind == OutcomeKind::LocalShortage)
            problems += other + " counts as a want of descriptors: " + t.Error + "\n";

        test::DescriptorsTaken taken;
        if (!taken.Ok()) problems += "cannot lower the open-file limit\n";
        const Tried cut = TryOnLoop(loop_, url);
        taken.Release();
        if (cut.Ok || !cut.Short) problems += "without descriptors: not short, \"" + cut.Error + "\"\n";
        if (cut.Kind != OutcomeKind::LocalShortage)
          problems +=
              std::string("without descriptors: ") + OutcomeKindName(cut.Kind) + ", not a local shortage\n";
        if (!server_.Requests().empty()) problems += "a request went out without descriptors\n";
        if (const Tried again = TryOnLoop(loop_, url); !again.Ok || again.Short)
          problems += "with descriptors again: \"" + again.Error + "\"\n";
        std::fputs(problems.c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(problems.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "")
      << kind;
}

INSTANTIATE_TEST_SUITE_P(Sockets, DescriptorShortageTest,
                         ::testing::Values(ShortageCase{"ConnectionSocket", "the connection's socket", false},
                                           ShortageCase{"NameLookupSocket", "the name lookup's socket",
                                                        true}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace qm
