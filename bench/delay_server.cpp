// A loopback HTTP server that answers every request after a fixed delay, then closes
// the connection. THREADS threads (default 1), each with its own epoll loop and its own
// listening socket on the one port (SO_REUSEPORT spreads the connections); the delay is
// kept with a timerfd to the microsecond, so the server adds next to nothing to it.
// A request whose target holds "d=MS" is answered after MS milliseconds instead, and
// "d=-1" never (the connection stays open until the client closes it).
// Prints its port and serves until killed; for every never-answered connection the client
// closes, a line "held_ms=MS" follows: from its request to the client's close, which shows
// how long the client waited before it gave the connection up.
//   qm_bench_delay_server DELAY_MS [THREADS]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <queue>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC, as the timerfd
constexpr char kAnswer[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

struct Due {
  Clock::time_point At;
  int Fd;
  bool operator>(const Due& other) const { return At > other.At; }
};

// The delay the request asks for with "d=MS" in its target, else the server's own.
int DelayOf(const std::string& request, int defaultMs) {
  const std::size_t lineEnd = request.find("\r\n");
  const std::size_t at = request.find("d=");
  if (at == std::string::npos || at > lineEnd || (at > 0 && request[at - 1] != '?' && request[at - 1] != '&'))
    return defaultMs;
  return std::atoi(request.c_str() + at + 2);
}

// port 0: any free port. Returns the socket, or -1.
int Listen(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4096) != 0) {
    std::perror("listen");
    return -1;
  }
  return fd;
}

int PortOf(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

void ArmAt(int timer, Clock::time_point at) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
  itimerspec spec{};
  spec.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
  spec.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
  if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;  // 0 would disarm
  timerfd_settime(timer, TFD_TIMER_ABSTIME, &spec, nullptr);
}

enum class ReadState { Partial, Complete, Closed };

// Reads what is there; Complete once the request's empty line has arrived.
ReadState ReadRequest(int fd, std::string& request) {
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) request.append(buffer, static_cast<size_t>(got));
  if (request.find("\r\n\r\n") != std::string::npos) return ReadState::Complete;
  return got == 0 ? ReadState::Closed : ReadState::Partial;
}

[[noreturn]] void Serve(int listener, int delayMs) {
  const int ep = epoll_create1(0);
  const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = listener;
  epoll_ctl(ep, EPOLL_CTL_ADD, listener, &ev);
  ev.data.fd = timer;
  epoll_ctl(ep, EPOLL_CTL_ADD, timer, &ev);

  std::unordered_map<int, std::string> reading;  // connections still sending their request
  std::priority_queue<Due, std::vector<Due>, std::greater<>> due;
  std::unordered_map<int, Clock::time_point> held;  // never answered: since when, until the client goes
  bool armed = false;
  Clock::time_point armedAt{};
  // A complete request: due after its delay, or held for good.
  const auto answerLater = [&](int fd, const std::string& request) {
    const int ms = DelayOf(request, delayMs);
    if (ms >= 0) {
      due.push({Clock::now() + std::chrono::milliseconds(ms), fd});
      return;
    }
    epoll_event hev{};
    hev.events = EPOLLIN | EPOLLRDHUP;
    hev.data.fd = fd;
    if (epoll_ctl(ep, EPOLL_CTL_ADD, fd, &hev) != 0) epoll_ctl(ep, EPOLL_CTL_MOD, fd, &hev);
    held[fd] = Clock::now();
  };
  epoll_event events[256];
  for (;;) {
    // The timer is armed for the earliest due time; a timer that has already passed just
    // fires once more for nothing.
    if (!due.empty() && (!armed || due.top().At < armedAt)) {
      ArmAt(timer, due.top().At);
      armed = true;
      armedAt = due.top().At;
    }
    const int n = epoll_wait(ep, events, 256, -1);
    for (int i = 0; i < n; ++i) {
      const int fd = events[i].data.fd;
      if (fd == timer) {
        std::uint64_t expirations = 0;
        if (read(timer, &expirations, sizeof expirations) < 0) {
          // not yet due after all; the loop below finds nothing to answer
        }
        armed = false;
        continue;
      }
      if (fd == listener) {
        for (;;) {
          const int c = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
          if (c < 0) break;
          // The request has mostly arrived with the connection: then no epoll at all.
          std::string request;
          const ReadState state = ReadRequest(c, request);
          if (state == ReadState::Complete) {
            answerLater(c, request);
          } else if (state == ReadState::Closed) {
            close(c);
          } else {
            epoll_event cev{};
            cev.events = EPOLLIN | EPOLLRDHUP;
            cev.data.fd = c;
            epoll_ctl(ep, EPOLL_CTL_ADD, c, &cev);
            reading[c] = std::move(request);
          }
        }
        continue;
      }
      if (auto h = held.find(fd); h != held.end()) {
        char buffer[256];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got == 0 || (got < 0 && errno != EAGAIN)) {
          // One write a line: the threads' lines do not mix.
          char line[64];
          const int length =
              std::snprintf(line, sizeof line, "held_ms=%.1f\n",
                            std::chrono::duration<double, std::milli>(Clock::now() - h->second).count());
          if (write(STDOUT_FILENO, line, static_cast<size_t>(length)) < 0) {
            // nobody reads the figures
          }
          epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
          held.erase(h);
          close(fd);
        }
        continue;
      }
      auto it = reading.find(fd);
      if (it == reading.end()) continue;
      const ReadState state = ReadRequest(fd, it->second);
      if (state == ReadState::Partial) continue;
      const std::string request = std::move(it->second);
      reading.erase(it);
      if (state == ReadState::Complete && DelayOf(request, delayMs) < 0) {
        answerLater(fd, request);  // stays in the epoll set, to hear the client close
        continue;
      }
      epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
      if (state == ReadState::Complete)
        answerLater(fd, request);
      else
        close(fd);
    }
    const Clock::time_point now = Clock::now();
    while (!due.empty() && due.top().At <= now) {
      const int fd = due.top().Fd;
      due.pop();
      if (write(fd, kAnswer, sizeof kAnswer - 1) < 0) {
        // the client went away; nothing to answer
      }
      close(fd);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int delayMs = argc > 1 ? std::atoi(argv[1]) : 50;
  const int threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
  std::vector<int> listeners{Listen(0)};
  if (listeners[0] < 0) return 1;
  const int port = PortOf(listeners[0]);
  for (int t = 1; t < threads; ++t) {
    listeners.push_back(Listen(port));
    if (listeners.back() < 0) return 1;
  }
  std::printf("%d\n", port);
  std::fflush(stdout);
  for (int t = 1; t < threads; ++t) std::thread(Serve, listeners[static_cast<size_t>(t)], delayMs).detach();
  Serve(listeners[0], delayMs);
}
