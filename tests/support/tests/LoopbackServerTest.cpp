// The scripted server itself: other suites rely on it recording exactly and stopping promptly.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>

#include "tests/support/LoopbackServer.h"

namespace qm::test {
namespace {

// Returns a connected blocking socket the caller must close, or -1 when the connection fails.
int ConnectTo(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Blocks until the server closes or the connection fails, so it relies on the script coming to an
// end.
std::string ReadAll(int fd) {
  std::string out;
  char buf[1024];
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

TEST(LoopbackServer, RecordsRequestAndAnswersScriptBytes) {
  LoopbackServer server([](Connection& c) {
    c.ReadRequest();
    // "BODY" arrives here whether it came along with the headers or later. The client stays open,
    // so this takes the full 100 ms.
    std::string body = c.ReadSome(100);
    c.Send("got:" + body);
  });
  int fd = ConnectTo(server.Port());
  ASSERT_GE(fd, 0);
  std::string req = "GET /x HTTP/1.1\r\nHost: a\r\n\r\nBODY";
  ASSERT_EQ(::send(fd, req.data(), req.size(), 0), static_cast<ssize_t>(req.size()));
  EXPECT_EQ(ReadAll(fd), "got:BODY");
  ::close(fd);
  // No wait is needed: ReadRequest records before the script answers, and the answer has been
  // read.
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0], "GET /x HTTP/1.1\r\nHost: a\r\n\r\n");
  EXPECT_EQ(server.ConnectionCount(), 1u);
  EXPECT_EQ(server.Url("/p?q"), "http://127.0.0.1:" + std::to_string(server.Port()) + "/p?q");
}

TEST(LoopbackServer, ResetIsSeenAsConnectionReset) {
  LoopbackServer server([](Connection& c) {
    c.ReadRequest();
    // The request has been read and nothing was sent back, so the reset is the only thing the
    // client's recv can meet.
    c.Reset();
  });
  int fd = ConnectTo(server.Port());
  ASSERT_GE(fd, 0);
  ::send(fd, "GET / HTTP/1.1\r\n\r\n", 18, 0);
  char buf[16];
  ssize_t n = ::recv(fd, buf, sizeof buf, 0);
  EXPECT_EQ(n, -1);
  EXPECT_EQ(errno, ECONNRESET);
  ::close(fd);
}

// What a client's close looks like from the script: the suites that pin how the client
// ends its connections rely on telling these apart.
TEST(LoopbackServer, ScriptTellsAnOrderlyCloseFromAReset) {
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  for (const bool abortive : {false, true}) {
    SCOPED_TRACE(abortive ? "reset" : "orderly close");
    // Declared before the server, so it outlives the script that refers to it.
    std::promise<std::pair<Connection::PeerEnd, std::uint16_t>> seen;
    LoopbackServer server([&](Connection& c) {
      c.ReadRequest();
      c.Send(answer);
      const std::uint16_t port = c.PeerPort();
      // The time only bounds a hang: StillOpen matches neither expected end.
      seen.set_value({c.WaitForPeerEnd(20000), port});
    });
    int fd = ConnectTo(server.Port());
    ASSERT_GE(fd, 0);
    ::send(fd, "GET / HTTP/1.1\r\n\r\n", 18, 0);
    // The whole answer first: unread bytes would make any close a reset.
    std::string got;
    char buf[64];
    ssize_t n;
    while (got.size() < answer.size() && (n = ::recv(fd, buf, sizeof buf, 0)) > 0)
      got.append(buf, static_cast<std::size_t>(n));
    EXPECT_EQ(got, answer);
    // The client's own port must be read while its socket is open; it is compared below with what
    // the script saw.
    sockaddr_in own{};
    socklen_t len = sizeof own;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &len);
    if (abortive) {
      const linger lg{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    }
    ::close(fd);
    // Blocks until the script has seen the end of the connection.
    const auto [end, port] = seen.get_future().get();
    EXPECT_EQ(end, abortive ? Connection::PeerEnd::Reset : Connection::PeerEnd::Closed);
    EXPECT_EQ(port, ntohs(own.sin_port));
  }
}

// True once `holds` does, checked every millisecond for at most `bound` (which only ends a
// hang).
template <typename Condition>
bool Eventually(Condition holds, std::chrono::seconds bound = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + bound;
  // The condition is tested before the clock, so it is checked at least once whatever the bound.
  while (!holds()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Covers three ways a script can be stuck: in a timed sleep, in a send and in a read. The inner
// scope ends with all three running, so its closing brace is what is measured.
TEST(LoopbackServer, DestructorReturnsWhileScriptsSleepStreamOrWait) {
  auto start = std::chrono::steady_clock::now();
  std::vector<int> clients;
  std::atomic<int> scriptsInPlace{0};  // each script counts itself once it is in its wait
  {
    LoopbackServer sleeper([&](Connection& c) {
      ++scriptsInPlace;
      c.SleepMs(60000);
    });
    LoopbackServer streamer([&](Connection& c) {
      // The client reads nothing, so the buffers fill up and a send blocks until the server's stop
      // shuts the socket down. The script counts itself only after a first send has succeeded.
      for (bool first = true; c.Send(std::string(4096, 'x')); first = false)
        if (first) ++scriptsInPlace;
    });
    LoopbackServer reader([&](Connection& c) {
      ++scriptsInPlace;
      c.ReadRequest();
    });
    // These sockets stay open until the servers are gone, so no script is ended by its client
    // leaving.
    for (auto* s : {&sleeper, &streamer, &reader}) clients.push_back(ConnectTo(s->Port()));
    ASSERT_TRUE(Eventually([&] { return scriptsInPlace == 3; }));
  }
  for (int fd : clients) ::close(fd);
  // Far below the sleeper's 60 seconds, so a destructor that waited the sleep out would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Each script holds its connection after reading, so a server that ran them one after another
// would record one request and never reach 300.
TEST(LoopbackServer, ServesHundredsOfConcurrentConnections) {
  LoopbackServer server([](Connection& c) {
    c.ReadRequest();
    c.WaitForRelease();  // until every request is in: all of them are open at once
    c.Send("ok");
  });
  std::vector<int> fds;
  for (int i = 0; i < 300; ++i) {
    int fd = ConnectTo(server.Port());
    ASSERT_GE(fd, 0);
    ::send(fd, "GET / HTTP/1.1\r\n\r\n", 18, 0);
    fds.push_back(fd);
  }
  // Released only after all requests are recorded, which proves that 300 scripts are being held at
  // the same moment.
  ASSERT_TRUE(Eventually([&] { return server.Requests().size() == 300; }));
  server.Release();
  // Reading in order is enough: each answer waits in its own socket until its turn, and ReadAll
  // returns once that script's connection closes.
  for (int fd : fds) {
    EXPECT_EQ(ReadAll(fd), "ok");
    ::close(fd);
  }
  EXPECT_EQ(server.ConnectionCount(), 300u);
}

TEST(LoopbackServer, RefusedPortRefuses) {
  EXPECT_EQ(ConnectTo(RefusedPort()), -1);
}

}  // namespace
}  // namespace qm::test
