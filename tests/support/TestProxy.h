#pragma once
// An HTTP proxy on 127.0.0.1 for tests. It records every request it reads; it answers a
// plain request itself with kProxyAnswer (so a result file shows the link came through it),
// and carries a CONNECT to the 127.0.0.1 port it names, or answers it with a refusal when
// one is given.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/LoopbackServer.h"

namespace qm::test {

inline constexpr const char* kProxyAnswer =
    "HTTP/1.1 203 From the proxy\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

class TestProxy {
 public:
  // `connectRefusal`: the whole answer to every CONNECT ("": carry it).
  explicit TestProxy(std::string connectRefusal = "");

  std::uint16_t Port() const { return server_.Port(); }
  // "http://127.0.0.1:PORT"
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(Port()); }
  // Each request's header block, as read, in arrival order.
  std::vector<std::string> Requests() const { return server_.Requests(); }

 private:
  void Serve(Connection& c) const;

  std::string refusal_;
  LoopbackServer server_;  // last: ends first
};

}  // namespace qm::test
