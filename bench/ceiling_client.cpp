// The least a client can do: one thread, epoll, N connections in flight, one HEAD per
// connection, closed after the answer. What it reaches against a server is the ceiling
// that server sets for any client. With TIMEOUT_MS, a connection that has no answer that
// long after it was opened is given up (counted in timeouts=, not as a failure).
//   qm_bench_ceiling_client LIST N [TIMEOUT_MS]  ->  urls=.. seconds=.. ups=.. failures=.. timeouts=..
// LIST holds lines http://A.B.C.D:PORT/PATH (numeric IPv4 hosts only).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Built in full before the clock starts, so the timed part parses nothing. Connections keep
// pointers into the vector of these, which therefore must not grow once the first one is open.
struct Target {
  sockaddr_in Addr{};
  std::string Request;
};

bool ParseUrl(const std::string& url, Target& target) {
  const std::string scheme = "http://";
  if (url.compare(0, scheme.size(), scheme) != 0) return false;
  const size_t hostEnd = url.find_first_of(":/", scheme.size());
  const std::string host = url.substr(scheme.size(), hostEnd - scheme.size());
  int port = 80;
  size_t pathStart = url.size();
  if (hostEnd != std::string::npos) {
    pathStart = url.find('/', hostEnd);
    if (url[hostEnd] == ':') port = std::atoi(url.substr(hostEnd + 1, pathStart - hostEnd - 1).c_str());
  }
  target.Addr.sin_family = AF_INET;
  target.Addr.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, host.c_str(), &target.Addr.sin_addr) != 1) return false;
  // Without a path pathStart is url.size() or npos; both fail the test, and the request asks for
  // "/".
  const std::string path = pathStart < url.size() ? url.substr(pathStart) : "/";
  target.Request = "HEAD " + path +
                   " HTTP/1.1\r\nHost: " + url.substr(scheme.size(), pathStart - scheme.size()) +
                   "\r\nConnection: close\r\n\r\n";
  return true;
}

using Clock = std::chrono::steady_clock;

struct Connection {
  const Target* Link = nullptr;  // the URL this connection asks for
  bool Sent = false;
  std::string Answer;
  std::uint64_t Serial = 0;  // which opening of the descriptor this is
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s LIST N [TIMEOUT_MS]\n", argv[0]);
    return 2;
  }
  std::vector<Target> targets;
  std::ifstream list(argv[1], std::ios::binary);
  for (std::string line; std::getline(list, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    Target target;
    if (!ParseUrl(line, target)) {
      std::fprintf(stderr, "not a numeric http URL: %s\n", line.c_str());
      return 2;
    }
    targets.push_back(std::move(target));
  }
  const size_t slots = static_cast<size_t>(std::max(1, std::atoi(argv[2])));
  const auto timeout = std::chrono::milliseconds(argc == 4 ? std::atoi(argv[3]) : 0);
  // Deadlines in the order the connections were opened (one timeout for all).
  std::deque<std::pair<Clock::time_point, std::pair<int, std::uint64_t>>> deadlines;
  std::uint64_t serial = 0;
  size_t timeouts = 0;

  const int ep = epoll_create1(0);
  std::vector<Connection> connections(1024);  // by descriptor
  size_t next = 0, inFlight = 0, done = 0, failures = 0;

  const auto open = [&]() {
    const Target& target = targets[next++];
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) {
      std::perror("socket");
      std::exit(1);
    }
    if (static_cast<size_t>(fd) >= connections.size()) connections.resize(static_cast<size_t>(fd) * 2);
    connections[static_cast<size_t>(fd)] = Connection{&target, false, {}, ++serial};
    Connection& c = connections[static_cast<size_t>(fd)];
    if (timeout.count() > 0) deadlines.push_back({Clock::now() + timeout, {fd, serial}});
    // On loopback the handshake has mostly ended when connect returns: send at once.
    // Otherwise the socket reports when it can send, or its error.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&target.Addr), sizeof target.Addr) == 0 ||
        errno == EINPROGRESS)
      c.Sent = write(fd, target.Request.data(), target.Request.size()) ==
               static_cast<ssize_t>(target.Request.size());
    epoll_event ev{};
    ev.events = (c.Sent ? 0u : static_cast<unsigned>(EPOLLOUT)) | EPOLLIN | EPOLLRDHUP;
    ev.data.fd = fd;
    epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
    ++inFlight;
  };
  const auto finish = [&](int fd, bool timedOut = false) {
    Connection& c = connections[static_cast<size_t>(fd)];
    c.Serial = 0;
    // "HTTP/1.1 200 " and nothing else counts as an answer.
    if (timedOut)
      ++timeouts;
    else if (c.Answer.compare(0, 9, "HTTP/1.1 ") != 0 || c.Answer.compare(9, 4, "200 ") != 0)
      ++failures;
    epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
    close(fd);
    --inFlight;
    ++done;
    if (next < targets.size()) open();
  };

  const auto t0 = std::chrono::steady_clock::now();
  while (next < targets.size() && inFlight < slots) open();
  epoll_event events[512];
  while (inFlight > 0) {
    int waitMs = -1;
    while (!deadlines.empty()) {
      const auto [fd, opened] = deadlines.front().second;
      if (connections[static_cast<size_t>(fd)].Serial != opened) {  // answered already
        deadlines.pop_front();
        continue;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadlines.front().first - Clock::now())
              .count();
      if (left > 0) {
        waitMs = static_cast<int>(left);
        break;
      }
      deadlines.pop_front();
      finish(fd, /*timedOut=*/true);
    }
    if (inFlight == 0) break;
    const int n = epoll_wait(ep, events, 512, waitMs);
    for (int i = 0; i < n; ++i) {
      const int fd = events[i].data.fd;
      Connection& c = connections[static_cast<size_t>(fd)];
      if (!c.Sent && (events[i].events & EPOLLOUT)) {
        int error = 0;
        socklen_t len = sizeof error;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
        if (error != 0 || write(fd, c.Link->Request.data(), c.Link->Request.size()) !=
                              static_cast<ssize_t>(c.Link->Request.size())) {
          finish(fd);
          continue;
        }
        c.Sent = true;
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP;
        ev.data.fd = fd;
        epoll_ctl(ep, EPOLL_CTL_MOD, fd, &ev);
        continue;
      }
      if (!c.Sent) continue;
      char buffer[4096];
      ssize_t got;
      while ((got = read(fd, buffer, sizeof buffer)) > 0) c.Answer.append(buffer, static_cast<size_t>(got));
      if (got == 0 || (got < 0 && errno != EAGAIN)) {
        finish(fd);
      }
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("urls=%zu seconds=%.3f ups=%.1f failures=%zu timeouts=%zu\n", done, seconds,
              seconds > 0 ? static_cast<double>(done) / seconds : 0.0, failures, timeouts);
  return failures == 0 && done == targets.size() ? 0 : 1;
}
