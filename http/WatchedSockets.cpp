#include "http/WatchedSockets.h"

#include <curl/curl.h>
#include <sys/epoll.h>

#include <cerrno>

namespace qm {

bool WatchedSockets::Watch(int fd, Owner owner, std::uint32_t events) {
  epoll_event event{};
  event.events = events;
  event.data.fd = fd;
  // A descriptor closed and reopened under the same number has left the epoll set with
  // its close, whatever this table still says; one never closed is still in it.
  const auto it = owners_.find(fd);
  const bool known = it != owners_.end();
  int rc = ::epoll_ctl(epoll_, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &event);
  if (rc != 0 && errno == (known ? ENOENT : EEXIST))
    rc = ::epoll_ctl(epoll_, known ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &event);
  if (rc != 0) return false;
  if (known) {
    if (it->second == owner) return true;
    Forget(fd, it->second);
  }
  owners_[fd] = owner;
  sockets_.emplace(owner, fd);
  return true;
}

bool WatchedSockets::Unwatch(int fd, Owner owner) {
  const auto it = owners_.find(fd);
  if (it == owners_.end() || it->second != owner) return false;
  Forget(fd, owner);
  ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);  // may be closed already
  return true;
}

WatchedSockets::Owner WatchedSockets::OwnerOf(int fd) const {
  const auto it = owners_.find(fd);
  return it == owners_.end() ? 0 : it->second;
}

std::vector<int> WatchedSockets::SocketsOf(Owner owner) const {
  std::vector<int> fds;
  for (auto [it, end] = sockets_.equal_range(owner); it != end; ++it) fds.push_back(it->second);
  return fds;
}

void WatchedSockets::Forget(int fd, Owner owner) {
  owners_.erase(fd);
  for (auto [it, end] = sockets_.equal_range(owner); it != end; ++it)
    if (it->second == fd) {
      sockets_.erase(it);
      return;
    }
}

int CurlSocketEvents(std::uint32_t epollEvents) {
  int flags = 0;
  if (epollEvents & (EPOLLIN | EPOLLHUP | EPOLLERR)) flags |= CURL_CSELECT_IN;
  if (epollEvents & (EPOLLOUT | EPOLLERR)) flags |= CURL_CSELECT_OUT;
  if (epollEvents & (EPOLLERR | EPOLLHUP)) flags |= CURL_CSELECT_ERR;
  return flags;
}

}  // namespace qm
