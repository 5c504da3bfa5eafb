// The transfer loop's socket table with real descriptors and a real epoll set: a descriptor
// number closed and taken by another exchange before the old one's removal is reported.
#include "http/WatchedSockets.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace qm {
namespace {

struct Descriptors {
  int Epoll = ::epoll_create1(EPOLL_CLOEXEC);
  int Old[2] = {-1, -1};  // the first exchange's socket and its peer
  int New[2] = {-1, -1};  // the second's
  ~Descriptors() {
    for (int fd : {Epoll, Old[0], Old[1], New[0], New[1]})
      if (fd >= 0) ::close(fd);
  }
};

// Events waiting on the set: the descriptors, or none. Ready at once or never, so no wait.
std::vector<int> Ready(int epoll) {
  epoll_event events[4];
  const int n = ::epoll_wait(epoll, events, 4, 0);
  std::vector<int> fds;
  for (int i = 0; i < n; ++i) fds.push_back(events[i].data.fd);
  return fds;
}

TEST(WatchedSockets, LateRemovalOfAReusedNumberLeavesTheNewOwnerWatched) {
  constexpr WatchedSockets::Owner kOld = 1, kNew = 2;
  Descriptors d;
  ASSERT_GE(d.Epoll, 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, d.Old), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, d.New), 0);
  WatchedSockets watched(d.Epoll);
  ASSERT_TRUE(watched.Watch(d.Old[0], kOld, EPOLLIN));
  const int number = d.Old[0];

  // The old socket is closed before its removal is reported, and the new exchange's socket
  // gets its number (dup2 closes the old one, as the close and a later socket() would).
  ASSERT_EQ(::dup2(d.New[0], number), number);
  ::close(d.New[0]);
  d.New[0] = number;
  d.Old[0] = -1;
  ASSERT_TRUE(watched.Watch(number, kNew, EPOLLIN));
  EXPECT_FALSE(watched.Unwatch(number, kOld)) << "the removal for the old owner was applied";
  EXPECT_EQ(watched.OwnerOf(number), kNew);
  EXPECT_TRUE(watched.SocketsOf(kOld).empty());
  EXPECT_EQ(watched.SocketsOf(kNew), std::vector<int>{number});

  ASSERT_EQ(::write(d.New[1], "x", 1), 1);
  EXPECT_EQ(Ready(d.Epoll), std::vector<int>{number}) << "the new owner's socket is not watched";

  EXPECT_TRUE(watched.Unwatch(number, kNew));
  EXPECT_EQ(watched.OwnerOf(number), 0u);
  EXPECT_TRUE(watched.SocketsOf(kNew).empty());
  EXPECT_TRUE(Ready(d.Epoll).empty()) << "still watched after its owner's removal";
}

// libcurl gives up with "select/poll returned error" when told of an error alone; a reset
// seen before its bytes count as readable must still be read, to tell the peer's reason.
TEST(WatchedSockets, AnErrorOrHangUpIsReadAsLibcurlsOwnPollWould) {
  constexpr int kIn = CURL_CSELECT_IN, kOut = CURL_CSELECT_OUT, kErr = CURL_CSELECT_ERR;
  const struct {
    std::uint32_t Epoll;
    int Curl;
  } cases[] = {
      {EPOLLIN, kIn},
      {EPOLLOUT, kOut},
      {EPOLLIN | EPOLLOUT, kIn | kOut},
      {EPOLLERR, kIn | kOut | kErr},
      {EPOLLHUP, kIn | kErr},
      {EPOLLIN | EPOLLERR | EPOLLHUP, kIn | kOut | kErr},
      {EPOLLOUT | EPOLLHUP, kIn | kOut | kErr},
  };
  for (const auto& c : cases) EXPECT_EQ(CurlSocketEvents(c.Epoll), c.Curl) << "epoll events " << c.Epoll;
}

}  // namespace
}  // namespace qm
