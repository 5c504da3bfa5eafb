/*
 * Serves each connection from its first request alone: a plain request gets a fixed answer, while
 * a CONNECT is refused or relayed. The success line goes out before the relay starts, and a target
 * off loopback throws, which fails the test.
 */
#include "tests/support/TestProxy.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace qm::test {

TestProxy::TestProxy(std::string connectRefusal)
    : refusal_(std::move(connectRefusal)), server_([this](Connection& c) { Serve(c); }) {}

void TestProxy::Serve(Connection& c) const {
  const std::string request = c.ReadRequest();
  if (request.empty()) return;
  if (request.rfind("CONNECT ", 0) != 0) {
    c.Send(kProxyAnswer);
    c.Close();
    return;
  }
  if (!refusal_.empty()) {
    c.Send(refusal_);
    c.Close();
    return;
  }
  // "CONNECT 127.0.0.1:PORT HTTP/1.1": only loopback targets are carried.
  const std::size_t hostEnd = request.find(' ', 8);
  const std::string target = request.substr(8, hostEnd - 8);
  const std::size_t colon = target.rfind(':');
  if (target.substr(0, colon) != "127.0.0.1" && target.substr(0, colon) != "localhost")
    throw std::runtime_error("the test proxy was asked for " + target);
  const int port = std::atoi(target.c_str() + colon + 1);
  if (!c.Send("HTTP/1.1 200 Connection established\r\n\r\n")) return;
  c.Relay(static_cast<std::uint16_t>(port));
}

}  // namespace qm::test
