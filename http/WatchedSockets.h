#pragma once
// The sockets a transfer loop waits on: an epoll set in which each descriptor is kept with
// the exchange that owns it. libcurl may report the removal of a descriptor it has already
// closed, whose number a newer exchange has taken meanwhile; that removal names the old
// owner and is ignored, so the live exchange stays watched.
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qm {

class WatchedSockets {
 public:
  using Owner = std::uint64_t;

  // Works on the epoll descriptor `epoll`, which stays the caller's.
  explicit WatchedSockets(int epoll) : epoll_(epoll) {}

  // Waits on fd for `events` (EPOLLIN, EPOLLOUT) on behalf of owner, which then owns it.
  // False when epoll refuses the descriptor (errno says why).
  bool Watch(int fd, Owner owner, std::uint32_t events);
  // Stops waiting on fd when owner still owns it; false when it does not (ignored).
  bool Unwatch(int fd, Owner owner);
  // Who owns fd; 0 when nobody does.
  Owner OwnerOf(int fd) const;
  // Every descriptor owner owns (one or two: a lookup's, a connection's).
  std::vector<int> SocketsOf(Owner owner) const;

 private:
  void Forget(int fd, Owner owner);

  int epoll_;
  std::unordered_map<int, Owner> owners_;
  std::unordered_multimap<Owner, int> sockets_;  // owners_ the other way round
};

// The CURL_CSELECT_* bits libcurl is told for a socket's epoll events. An error or a
// hang-up also says "read" (and an error "write"), as libcurl's own poll says it: told of
// an error alone, libcurl gives up with "select/poll returned error" instead of reading the
// peer's reason, and a reset can show as an error a moment before it shows as readable.
int CurlSocketEvents(std::uint32_t epollEvents);

}  // namespace qm
