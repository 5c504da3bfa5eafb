// How the client ends the one connection of its exchange: after the whole answer, with a
// reset, so that none of its ports is left waiting out TIME_WAIT.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

#include "http/HttpLayer.h"
#include "http/TrustStore.h"
#include "tests/http/SendLink.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestAuthority.h"

namespace qm {
namespace {

using test::Connection;
using test::LoopbackServer;
using test::Outcome;
using test::SendLink;

// Lines of /proc/net/tcp whose local port is `localPort` and remote port `remotePort`
// (both 127.0.0.1), with their state: "06" is TIME_WAIT.
std::string SocketsBetween(std::uint16_t localPort, std::uint16_t remotePort) {
  char local[16], remote[16];
  std::snprintf(local, sizeof local, ":%04X", localPort);
  std::snprintf(remote, sizeof remote, ":%04X", remotePort);
  std::ifstream table("/proc/net/tcp");
  std::string line, found;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, localAddress, remoteAddress, state;
    fields >> slot >> localAddress >> remoteAddress >> state;
    if (localAddress.ends_with(local) && remoteAddress.ends_with(remote))
      found += localAddress + " " + remoteAddress + " state " + state + "\n";
  }
  return found;
}

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
  return bytes;
}

std::string Chunked(const std::string& body, std::size_t piece) {
  std::string out;
  for (std::size_t at = 0; at < body.size(); at += piece) {
    const std::string part = body.substr(at, piece);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
    out += size + part + "\r\n";
  }
  return out + "0\r\n\r\n";
}

struct CloseCase {
  const char* Name;
  const char* Method;
  std::string Head;  // status line and header lines, the empty line included
  std::string Wire;  // what follows the header block on the wire
  std::string Body;  // what the client must record of it
  bool Tls = false;
};

void PrintTo(const CloseCase& c, std::ostream* os) {
  *os << c.Name;
}

const std::string kLargeBody = Pattern(300 * 1024);  // many reads and more than the socket buffers

class ConnectionClose : public ::testing::TestWithParam<CloseCase> {};

TEST_P(ConnectionClose, WholeAnswerRecordedThenResetWithoutTimeWait) {
  const CloseCase& p = GetParam();
  if (p.Tls && !TlsAvailable()) GTEST_SKIP() << "no TLS in this libcurl";
  test::TestAuthority authority;
  if (p.Tls) {
    ::setenv("SSL_CERT_FILE", authority.AuthorityFile().c_str(), 1);
    ReloadTrustStore();
  }
  struct Seen {
    Connection::PeerEnd End;
    std::uint16_t ClientPort;
  };
  std::promise<Seen> seen;
  const LoopbackServer::Script script = [&](Connection& c) {
    c.ReadRequest();
    c.Send(p.Head + p.Wire);
    const std::uint16_t port = c.PeerPort();
    seen.set_value({c.WaitForPeerEnd(20000), port});
  };
  auto server =
      p.Tls ? std::make_unique<LoopbackServer>(script, authority) : std::make_unique<LoopbackServer>(script);
  const Outcome o = SendLink(p.Method, server->Url("/a"), 0, 20000);
  if (p.Tls) {
    ::unsetenv("SSL_CERT_FILE");
    ReloadTrustStore();
  }
  ASSERT_TRUE(o.Ok) << o.Error;
  EXPECT_EQ(o.Headers, p.Head);
  EXPECT_EQ(o.Body.size(), p.Body.size());
  EXPECT_TRUE(o.Body == p.Body) << "the body differs from what the server sent";

  const Seen end = seen.get_future().get();  // the script's own bound ends a hang
  EXPECT_EQ(end.End, Connection::PeerEnd::Reset);
  // Its socket went with the reset: nothing of it is left, in TIME_WAIT or any other state.
  ASSERT_NE(end.ClientPort, 0);
  EXPECT_EQ(SocketsBetween(end.ClientPort, server->Port()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ConnectionClose,
    ::testing::Values(
        CloseCase{"HeadWithLength", "HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n", "", ""},
        CloseCase{"GetWithLength", "GET",
                  "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kLargeBody.size()) + "\r\n\r\n",
                  kLargeBody, kLargeBody},
        CloseCase{"GetChunked", "GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
                  Chunked(kLargeBody, 7000), kLargeBody},
        CloseCase{"PostErrorStatus", "POST", "HTTP/1.1 404 Not Found\r\nContent-Length: 8\r\n\r\n",
                  "not here", "not here"},
        CloseCase{"GetOverTls", "GET",
                  "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kLargeBody.size()) + "\r\n\r\n",
                  kLargeBody, kLargeBody, true}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace qm
