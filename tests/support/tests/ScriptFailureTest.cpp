// A script that throws is a fault of the test that ran it, not a quiet end of one
// connection: the server's destructor fails the test and names what was thrown.
#include <arpa/inet.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/LoopbackServer.h"

namespace qm::test {
namespace {

// Connects to the server and waits until it closes the connection, which it does once
// the script has ended.
void ConnectAndWaitForTheEnd(const LoopbackServer& server) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(server.Port());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  char buffer[64];
  while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
  }
  ::close(fd);
}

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

}  // namespace
}  // namespace qm::test
