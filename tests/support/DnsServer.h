#pragma once
// A small name server on 127.0.0.1 (UDP, a port of its own) for lookup tests and benches:
// every query is answered as the policy says, at once or after a delay, or never. It
// answers A queries with one IPv4 address and AAAA queries with no address (or every
// query with an error, or with an answer that cannot be read), and counts the questions
// it was asked. Needs nothing but the standard library and the OS.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qm::test {

class DnsServer {
 public:
  struct Answer {
    enum class Kind {
      Address,
      NoSuchName,     // NXDOMAIN
      NoAddress,      // no error and no address, for A queries too (NODATA)
      ServerFailure,  // SERVFAIL
      Refused,        // REFUSED
      Malformed,      // claims an address record that is not there
      Silent,
    };
    Kind What = Kind::Address;
    std::string Address = "127.0.0.1";  // IPv4, for Kind::Address
    int DelayMs = 0;
  };
  // Decides the answer for a name (lower case, without the final dot).
  using Policy = std::function<Answer(const std::string& name)>;

  explicit DnsServer(Policy policy);
  ~DnsServer();
  DnsServer(const DnsServer&) = delete;
  DnsServer& operator=(const DnsServer&) = delete;

  std::uint16_t Port() const { return port_; }
  // "127.0.0.1:PORT", as SetNameServers takes it.
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  // A queries asked for the name so far (retries included).
  int Queries(const std::string& name) const;
  int TotalQueries() const;
  // Waits until `count` A queries in all have come in; false after a generous bound.
  bool WaitForQueries(int count) const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Pending {
    Clock::time_point Due;
    std::vector<unsigned char> Packet;
    std::vector<unsigned char> Peer;  // the sockaddr it came from
  };
  void Serve();
  void HandleQuery(const unsigned char* query, std::size_t size, const void* peer, unsigned peerSize);

  Policy policy_;
  int fd_ = -1;
  int wakePipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  mutable std::condition_variable queried_;
  std::map<std::string, int> queries_;  // under mutex_
  int total_ = 0;                       // under mutex_
  std::vector<Pending> pending_;        // the server's thread only
};

}  // namespace qm::test
