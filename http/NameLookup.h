#pragma once
// Host name lookups without a thread: one c-ares lookup on a channel of its own, driven by
// the transfer loop that waits on its sockets, and cancelled at once, sockets and all,
// when it is dropped. libcurl's own resolver would start a thread per lookup that outlives
// an exchange given up on it. The addresses found are kept for a minute for every lookup
// of the process, as libcurl keeps its own.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/LinkOutcome.h"

struct ares_addrinfo;
struct ares_channeldata;

namespace qm {

// A name server that failed, refused or gave an answer that cannot be used, as opposed to
// one that said the name has no address ("Host not found").
inline constexpr const char* kNameServerFailureText = "Name server failure";

struct LookupResult {
  enum class Outcome { Found, NotFound, Failed };
  Outcome Result = Outcome::Failed;
  std::string Addresses;  // Found: "a,b,[v6]", as libcurl's CURLOPT_RESOLVE takes them
  std::string Error;      // Failed: why, as a transport error text
  OutcomeKind FailureKind = OutcomeKind::NameServerFailure;  // Failed: why, as a kind
  // Not found for want of a descriptor (its channel or a socket could not be had), so
  // the name may well have addresses.
  bool NoDescriptor = false;
};

// The addresses of `host` when it needs no lookup or was looked up within the last minute:
// a numeric IPv4 address in any form inet_aton takes, or a cached name. Null otherwise.
std::optional<std::string> KnownAddresses(const std::string& host);

// Whether `host` is one to look up here: not an address literal, not a name libcurl
// answers itself (localhost), and plain ASCII (libcurl converts international names).
bool IsLookedUpHere(const std::string& host);

// Name servers as "ip:port,ip:port" in place of the system's configuration, for tests and
// benchmarks that run a name server of their own; empty: the system's again.
void SetNameServers(const std::string& servers);

class NameLookup {
 public:
  // Which sockets to wait on: (descriptor, readable, writable); both false: no longer.
  using SocketWatch = std::function<void(int fd, bool readable, bool writable)>;

  // Starts the lookup; it may have finished when this returns (a hosts file entry).
  NameLookup(const std::string& host, SocketWatch watch);
  // A lookup still pending is cancelled; its sockets are unwatched and closed.
  ~NameLookup();
  NameLookup(const NameLookup&) = delete;
  NameLookup& operator=(const NameLookup&) = delete;

  // A socket event (fd -1: none, only timeouts that have come due).
  void Process(int fd, bool readable, bool writable);
  // Milliseconds until Process must be called without an event; -1: no such wish.
  int TimeoutMs() const;
  bool Finished() const { return finished_; }
  const LookupResult& Result() const { return result_; }
  const std::string& Host() const { return host_; }

 private:
  static void OnAnswer(void* lookup, int status, int timeouts, ares_addrinfo* answer);
  static int OpenSocket(int family, int type, int protocol, void* lookup);
  void SyncSockets();

  std::string host_;
  SocketWatch watch_;
  ares_channeldata* channel_ = nullptr;
  std::vector<std::pair<int, int>> watched_;  // descriptor, readable 1 | writable 2
  bool finished_ = false;
  bool noSocket_ = false;  // a socket of the lookup could not be had for want of descriptors
  LookupResult result_;
};

}  // namespace qm
