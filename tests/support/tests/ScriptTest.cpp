// What the scripts of the loopback server can count on.
#include <arpa/inet.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "tests/support/LoopbackServer.h"

namespace qm::test {
namespace {

int ConnectTo(const LoopbackServer& server) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(server.Port());
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  return fd;
}

// Up to `size` bytes, or until the server closes the connection.
std::string Receive(int fd, std::size_t size = SIZE_MAX) {
  std::string bytes;
  char buffer[64];
  ssize_t n;
  while (bytes.size() < size && (n = ::recv(fd, buffer, std::min(sizeof buffer, size - bytes.size()), 0)) > 0)
    bytes.append(buffer, static_cast<std::size_t>(n));
  return bytes;
}

// Connects and waits until the server closes the connection, which it does once the
// script has ended.
void ConnectAndWaitForTheEnd(const LoopbackServer& server) {
  const int fd = ConnectTo(server);
  Receive(fd);
  ::close(fd);
}

// A script that throws is a fault of the test that ran it, not a quiet end of one
// connection: the server's destructor fails the test and names what was thrown.
TEST(LoopbackServerScripts, AThrowingScriptFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        LoopbackServer server([](Connection&) { throw std::runtime_error("the script broke"); });
        ConnectAndWaitForTheEnd(server);
      },
      "a script threw: the script broke");
  EXPECT_NONFATAL_FAILURE(
      {
        LoopbackServer server([](Connection&) { throw 42; });
        ConnectAndWaitForTheEnd(server);
      },
      "a script threw something that is no std::exception");
}

// A held script goes on when the test releases it, and returns when the server stops
// without a release, so a test that fails early cannot hang in the server's destructor.
TEST(LoopbackServerScripts, HeldUntilReleasedOrStopped) {
  LoopbackServer released([](Connection& c) { c.Send(c.WaitForRelease() ? "released" : "stopped"); });
  const int fd = ConnectTo(released);
  released.Release();
  EXPECT_EQ(Receive(fd), "released");
  ::close(fd);

  std::atomic<int> outcome{-1};
  {
    LoopbackServer stopped([&outcome](Connection& c) {
      c.Send("held");
      outcome = c.WaitForRelease() ? 1 : 0;
    });
    const int held = ConnectTo(stopped);
    EXPECT_EQ(Receive(held, 4), "held");
    ::close(held);
  }
  EXPECT_EQ(outcome, 0);
}

}  // namespace
}  // namespace qm::test
