// A loopback HTTP server that answers every request after a fixed delay, then closes
// the connection. One thread, epoll; prints its port and serves until killed.
//   qm_bench_delay_server DELAY_MS
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <unordered_map>

namespace {

using Clock = std::chrono::steady_clock;
constexpr char kAnswer[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

struct Due {
  Clock::time_point at;
  int fd;
};

}  // namespace

int main(int argc, char** argv) {
  const int delayMs = argc > 1 ? std::atoi(argv[1]) : 50;
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 4096) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::perror("listen");
    return 1;
  }
  std::printf("%d\n", ntohs(addr.sin_port));
  std::fflush(stdout);

  const int ep = epoll_create1(0);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = listener;
  epoll_ctl(ep, EPOLL_CTL_ADD, listener, &ev);

  std::unordered_map<int, std::string> reading;  // connections still sending their request
  std::deque<Due> due;                           // constant delay: due times come in order
  epoll_event events[256];
  for (;;) {
    int timeout = -1;
    if (!due.empty()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due.front().at - Clock::now());
      timeout = left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
    }
    const int n = epoll_wait(ep, events, 256, timeout);
    for (int i = 0; i < n; ++i) {
      const int fd = events[i].data.fd;
      if (fd == listener) {
        for (;;) {
          const int c = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
          if (c < 0) break;
          epoll_event cev{};
          cev.events = EPOLLIN | EPOLLRDHUP;
          cev.data.fd = c;
          epoll_ctl(ep, EPOLL_CTL_ADD, c, &cev);
          reading[c];
        }
        continue;
      }
      auto it = reading.find(fd);
      if (it == reading.end()) continue;
      char buffer[4096];
      ssize_t got;
      bool closed = false;
      while ((got = read(fd, buffer, sizeof buffer)) > 0) it->second.append(buffer, static_cast<size_t>(got));
      if (got == 0) closed = true;
      if (it->second.find("\r\n\r\n") != std::string::npos) {
        epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
        reading.erase(it);
        due.push_back({Clock::now() + std::chrono::milliseconds(delayMs), fd});
      } else if (closed) {
        epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
        reading.erase(it);
        close(fd);
      }
    }
    const Clock::time_point now = Clock::now();
    while (!due.empty() && due.front().at <= now) {
      const int fd = due.front().fd;
      due.pop_front();
      if (write(fd, kAnswer, sizeof kAnswer - 1) < 0) {
        // the client went away; nothing to answer
      }
      close(fd);
    }
  }
}
