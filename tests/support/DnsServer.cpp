/*
 * Answers DNS queries over loopback UDP from one background thread, with a caller's policy
 * choosing each reply. The constructor binds the socket and starts Serve, which polls the socket
 * and a wake pipe and hands each datagram to HandleQuery. That parses the question, counts it and
 * queues a reply with a due time, which Serve sends once due. The counters are shared with the
 * test's threads under the mutex, while the queue belongs to the serving thread.
 */
#include "tests/support/DnsServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace qm::test {
namespace {

constexpr int kTypeA = 1;

}  // namespace

DnsServer::DnsServer(Policy policy) : policy_(std::move(policy)) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) throw std::runtime_error("DnsServer: no socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in addr is still 0, so the kernel picks a free one; getsockname writes it back for
  // port_.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::pipe2(wakePipe_, O_CLOEXEC) != 0) {
    ::close(fd_);
    throw std::runtime_error("DnsServer: cannot bind to 127.0.0.1");
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

DnsServer::~DnsServer() {
  // The byte ends the poll in Serve. Joining comes before the closes because the thread uses these
  // descriptors until it returns; replies still queued are dropped.
  char c = 1;
  (void)!::write(wakePipe_[1], &c, 1);
  thread_.join();
  ::close(fd_);
  ::close(wakePipe_[0]);
  ::close(wakePipe_[1]);
}

int DnsServer::Queries(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = queries_.find(name);
  return it == queries_.end() ? 0 : it->second;
}

int DnsServer::TotalQueries() const {
  std::lock_guard lock(mutex_);
  return total_;
}

bool DnsServer::WaitForQueries(int count) const {
  std::unique_lock lock(mutex_);
  return queried_.wait_for(lock, std::chrono::seconds(60), [&] { return total_ >= count; });
}

void DnsServer::Serve() {
  for (;;) {
    int waitMs = -1;
    if (!pending_.empty()) {
      const auto next = std::min_element(pending_.begin(), pending_.end(),
                                         [](const Pending& a, const Pending& b) { return a.Due < b.Due; });
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(next->Due - Clock::now()).count();
      // The cast cuts fractions, so 4.6 ms left becomes 4 and waits 5; without the added one, poll
      // would wake early and spin. An overdue reply gives 0.
      waitMs = static_cast<int>(std::max<long long>(0, left + 1));
    }
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, waitMs) < 0 && errno != EINTR) return;
    if (fds[1].revents) return;
    if (fds[0].revents & POLLIN) {
      // The socket is non-blocking, so the loop drains all waiting datagrams and ends when
      // recvfrom fails.
      for (;;) {
        unsigned char buffer[512];
        sockaddr_storage peer{};
        socklen_t peerSize = sizeof peer;
        const ssize_t n =
            ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer), &peerSize);
        if (n <= 0) break;
        HandleQuery(buffer, static_cast<std::size_t>(n), &peer, peerSize);
      }
    }
    const Clock::time_point now = Clock::now();
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->Due > now) {
        ++it;
        continue;
      }
      ::sendto(fd_, it->Packet.data(), it->Packet.size(), 0,
               reinterpret_cast<const sockaddr*>(it->Peer.data()), static_cast<socklen_t>(it->Peer.size()));
      it = pending_.erase(it);
    }
  }
}

void DnsServer::HandleQuery(const unsigned char* query, std::size_t size, const void* peer,
                            unsigned peerSize) {
  if (size < 12 || (query[2] & 0x80)) return;  // not a query
  // The question: labels up to the empty one, then type and class.
  std::string name;
  std::size_t at = 12;
  while (at < size && query[at] != 0) {
    const std::size_t length = query[at];
    // Also turns away compression pointers, whose first byte is at least 0xc0.
    if (length > 63 || at + 1 + length > size) return;
    if (!name.empty()) name += '.';
    for (std::size_t i = 0; i < length; ++i)
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(query[at + 1 + i])));
    at += 1 + length;
  }
  if (at + 5 > size) return;
  // Past the empty label, two bytes of type and two of class: for "a.bc" the empty label is at 17
  // and the question ends at 22.
  const std::size_t questionEnd = at + 5;
  const int type = (query[at + 1] << 8) | query[at + 2];

  // Runs on the server's thread without the mutex, so a policy may itself call Queries.
  const Answer answer = policy_(name);
  if (type == kTypeA) {
    // Silent queries count too, and waiters can wake before the reply is sent.
    std::lock_guard lock(mutex_);
    ++queries_[name];
    ++total_;
    queried_.notify_all();
  }
  if (answer.What == Answer::Kind::Silent) return;

  std::vector<unsigned char> packet(query, query + questionEnd);
  packet[2] =
      static_cast<unsigned char>(0x84 | (query[2] & 0x79));  // answer, authoritative, opcode and RD kept
  packet[3] = 0x80;                                          // recursion available, no error
  // No answer, authority or additional records: whatever followed the question in the query was
  // not copied.
  packet[6] = packet[7] = packet[8] = packet[9] = packet[10] = packet[11] = 0;
  in_addr address{};
  if (answer.What == Answer::Kind::NoSuchName) {
    packet[3] |= 3;  // NXDOMAIN
  } else if (answer.What == Answer::Kind::ServerFailure) {
    packet[3] |= 2;
  } else if (answer.What == Answer::Kind::Refused) {
    packet[3] |= 5;
  } else if (answer.What == Answer::Kind::Malformed) {
    packet[7] = 1;  // one answer record, and the packet ends after the question
  } else if (answer.What == Answer::Kind::NoAddress) {
    // the question alone
  } else if (type == kTypeA && ::inet_pton(AF_INET, answer.Address.c_str(), &address) == 1) {
    packet[7] = 1;
    // The name is a pointer to offset 12, where the question's name starts; then type A, class IN,
    // 60 seconds to live and 4 address bytes.
    const unsigned char record[] = {0xc0, 0x0c, 0, kTypeA, 0, 1, 0, 0, 0, 60, 0, 4};
    packet.insert(packet.end(), record, record + sizeof record);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&address);
    packet.insert(packet.end(), bytes, bytes + 4);
  }
  // Any other question (AAAA among them) gets no address and no error.
  const auto* peerBytes = static_cast<const unsigned char*>(peer);
  pending_.push_back({Clock::now() + std::chrono::milliseconds(answer.DelayMs), std::move(packet),
                      std::vector<unsigned char>(peerBytes, peerBytes + peerSize)});
}

}  // namespace qm::test
