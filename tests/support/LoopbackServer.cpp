/*
 * Runs one accept thread that hands each client to a worker thread of its own, where the TLS
 * handshake, if there is one, comes first, then the script, then the close. Bytes read past a
 * request's end stay in pending_ for the next read or relay. mutex_ guards what scripts and test
 * share, and stopCv_ wakes scripts held in a sleep or a release wait. Stopping has a fixed order:
 * set the flag, wake and join the accept thread, interrupt the clients, join the workers, and only
 * then free the TLS context they use.
 */
#include "tests/support/LoopbackServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "tests/support/TestAuthority.h"

namespace qm::test {
namespace {

// The caller owns the returned descriptor. When bind or listen fails, the socket is closed before
// the throw.
int OpenListener(std::uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, so the number is known only from getsockname after
  // the bind.
  addr.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    // Saved first, because close may overwrite errno.
    int err = errno;
    ::close(fd);
    throw std::runtime_error(std::string("bind/listen: ") + std::strerror(err));
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

Connection::Connection(LoopbackServer& server, int fd) : server_(server), fd_(fd) {
  // Taken now: once the peer has reset the connection, the socket names no peer.
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &len) == 0) peerPort_ = ntohs(peer.sin_port);
}

Connection::~Connection() {
  Close();
}

// A failed handshake leaves tls_ set, and Close frees it later. SSL_set_fd does not pass on
// ownership of the descriptor, which is why Close and Reset close it themselves.
bool Connection::AcceptTls(SSL_CTX* context) {
  tls_ = SSL_new(context);
  if (!tls_) return false;
  SSL_set_fd(tls_, fd_);
  return SSL_accept(tls_) == 1;
}

bool Connection::TlsResumed() const {
  return tls_ && SSL_session_reused(tls_) == 1;
}

// Over TLS every failure becomes 0, so the callers' retry on a negative result with EINTR concerns
// plain sockets only.
long Connection::Receive(char* buffer, std::size_t size) {
  if (tls_) {
    const int n = SSL_read(tls_, buffer, static_cast<int>(size));
    return n > 0 ? n : 0;
  }
  return ::recv(fd_, buffer, size, 0);
}

// Given "GET / HTTP/1.1\r\n\r\nBODY" in one read, this returns and records everything through the
// blank line and leaves "BODY" in pending_. If the peer ends first, the partial text is recorded
// and returned as it is.
std::string Connection::ReadRequest() {
  std::string data = std::move(pending_);
  pending_.clear();
  char buf[4096];
  for (;;) {
    std::size_t end = data.find("\r\n\r\n");
    std::size_t endLen = 4;
    std::size_t lf = data.find("\n\n");
    // Bare line feeds also end a request, and the earlier ending wins: in "A\n\nB\r\n\r\n" lf is 1
    // and end is 4, so three bytes are returned and "B\r\n\r\n" stays pending.
    if (lf != std::string::npos && (end == std::string::npos || lf < end)) {
      end = lf;
      endLen = 2;
    }
    if (end != std::string::npos) {
      pending_ = data.substr(end + endLen);
      data.resize(end + endLen);
      server_.RecordRequest(data);
      return data;
    }
    if (fd_ < 0 || server_.Stopping()) break;
    long n = Receive(buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  if (!data.empty()) server_.RecordRequest(data);
  return data;
}

// Keeps collecting until the deadline even after bytes have come, so a peer that stays open costs
// the caller the full time.
std::string Connection::ReadSome(int timeoutMs) {
  std::string data = std::move(pending_);
  pending_.clear();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char buf[4096];
  while (fd_ >= 0 && !server_.Stopping()) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Must come before poll, which takes a negative timeout as a wait without end. Less than a
    // millisecond left rounds to 0 and ends the loop too.
    if (left.count() <= 0) break;
    // Bytes OpenSSL has already decrypted no longer show on the socket; polling for them could
    // sleep through data that is ready.
    if (!tls_ || SSL_pending(tls_) == 0) {
      pollfd p{fd_, POLLIN, 0};
      int r = ::poll(&p, 1, static_cast<int>(left.count()));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
    }
    long n = Receive(buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  return data;
}

// Over TLS this works in two stages: SSL_read drains the session until it ends, then plain recv on
// the same socket finds how the TCP connection ended.
Connection::PeerEnd Connection::WaitForPeerEnd(int timeoutMs) {
  pending_.clear();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool overTls = tls_ != nullptr;
  char buf[4096];
  while (fd_ >= 0 && !server_.Stopping()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (!overTls || SSL_pending(tls_) == 0) {
      pollfd p{fd_, POLLIN, 0};
      const int r = ::poll(&p, 1, static_cast<int>(left.count()));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
    }
    if (overTls) {
      // Cleared so that an ECONNRESET left by an earlier call is not taken for this read's result.
      errno = 0;
      const int n = SSL_read(tls_, buf, static_cast<int>(sizeof buf));
      if (n > 0) continue;
      if (SSL_get_error(tls_, n) == SSL_ERROR_SYSCALL && errno == ECONNRESET) return PeerEnd::Reset;
      overTls = false;  // the TLS end (or its failure); the TCP end comes on the socket
      continue;
    }
    const long n = ::recv(fd_, buf, sizeof buf, 0);
    if (n > 0) continue;
    if (n == 0) return PeerEnd::Closed;
    if (errno == EINTR) continue;
    return errno == ECONNRESET ? PeerEnd::Reset : PeerEnd::Closed;
  }
  return PeerEnd::StillOpen;
}

std::uint16_t Connection::PeerPort() const {
  return peerPort_;
}

// Loops because one write may take only part: if 4 of 10 bytes go out, the view shrinks to the
// other 6. True means the system accepted all bytes, not that the peer read them.
bool Connection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (fd_ < 0 || server_.Stopping()) return false;
    long n = tls_ ? SSL_write(tls_, bytes.data(), static_cast<int>(bytes.size()))
                  : ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return !server_.Stopping();
}

void Connection::SleepMs(int ms) {
  server_.SleepMs(ms);
}

bool Connection::WaitForRelease() {
  return server_.WaitForRelease();
}

void Connection::Reset() {
  std::lock_guard<std::mutex> lock(fdMutex_);
  if (fd_ < 0) return;
  // Linger on with a time of zero makes close drop unsent data and send a reset.
  linger lg{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  ::close(fd_);
  fd_ = -1;
  SSL_free(std::exchange(tls_, nullptr));
}

// A second call does nothing, so a script may close early although the worker and the destructor
// call this again. tls_ is freed together with the descriptor, under the same lock.
void Connection::Close() {
  std::lock_guard<std::mutex> lock(fdMutex_);
  if (fd_ < 0) return;
  // Sends close_notify while the socket can still write; the peer's own is not waited for.
  if (tls_) SSL_shutdown(tls_);
  ::shutdown(fd_, SHUT_WR);
  ::close(fd_);
  fd_ = -1;
  SSL_free(std::exchange(tls_, nullptr));
}

bool Connection::Relay(std::uint16_t port) {
  const int up = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (up < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  const auto sendAll = [](int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      const long n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  };
  // A client may send bytes right behind its CONNECT; those already sit in pending_ and must reach
  // the target before anything read later.
  if (::connect(up, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      !sendAll(up, std::exchange(pending_, std::string()))) {
    ::close(up);
    return false;
  }
  // The server's stop shuts the client's socket down, which ends the wait.
  pollfd ends[2] = {{fd_, POLLIN, 0}, {up, POLLIN, 0}};
  char buf[16384];
  while (fd_ >= 0 && !server_.Stopping()) {
    if (::poll(ends, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Hang-up and error count as readable, since recv then reports the end. When both ends are
    // ready the client goes first and the other waits for the next pass.
    const int from = (ends[0].revents & (POLLIN | POLLHUP | POLLERR)) ? 0 : 1;
    const long n = ::recv(ends[from].fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    // The test of n must stay first: a negative n cast to size_t would give the view a huge
    // length.
    if (n <= 0 || !sendAll(ends[1 - from].fd, std::string_view(buf, static_cast<std::size_t>(n)))) break;
  }
  ::close(up);
  // Also true when a side broke off midway. The client's socket stays open for the caller to
  // close.
  return true;
}

void Connection::Interrupt() {
  // Close and Reset take the same lock, so fd_ is either open or -1 here, and the shutdown cannot
  // hit a descriptor number already given to something else. Closing is left to the worker.
  std::lock_guard<std::mutex> lock(fdMutex_);
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

namespace {
SSL_CTX* ServerContext(const TestAuthority& authority) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (!context ||
      SSL_CTX_use_certificate_file(context, authority.ServerCertificateFile().c_str(), SSL_FILETYPE_PEM) !=
          1 ||
      SSL_CTX_use_PrivateKey_file(context, authority.ServerKeyFile().c_str(), SSL_FILETYPE_PEM) != 1) {
    SSL_CTX_free(context);
    throw std::runtime_error("LoopbackServer: cannot load the test authority's server certificate");
  }
  return context;
}
}  // namespace

LoopbackServer::LoopbackServer(Script script) : LoopbackServer(std::move(script), nullptr) {}

LoopbackServer::LoopbackServer(Script script, const TestAuthority& authority)
    : LoopbackServer(std::move(script), ServerContext(authority)) {}

// If this constructor throws, the destructor does not run, so these failure paths release the
// context and the listener themselves.
LoopbackServer::LoopbackServer(Script script, SSL_CTX* tls) : script_(std::move(script)), tls_(tls) {
  try {
    listenFd_ = OpenListener(port_);
  } catch (...) {
    SSL_CTX_free(tls_);
    throw;
  }
  if (::pipe2(wakePipe_, O_CLOEXEC) != 0) {
    ::close(listenFd_);
    SSL_CTX_free(tls_);
    throw std::runtime_error("pipe2 failed");
  }
  // Started last, because the loop uses the listener, the pipe and the members declared after the
  // thread.
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
  {
    // Taking the lock keeps a waiter from missing the wake-up between testing its condition and
    // going to sleep.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stopCv_.notify_all();
  char c = 1;
  (void)!::write(wakePipe_[1], &c, 1);
  // Once this returns, no further worker can be added, so the list taken below is complete.
  acceptThread_.join();
  ::close(listenFd_);
  std::list<Worker> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Moved out because scripts still need mutex_ to finish; joining with it held would deadlock.
    // Splicing keeps each Worker at its address, which its thread refers to.
    workers.splice(workers.end(), workers_);
  }
  // Interrupt every client before the first join, so that no script stays blocked while another is
  // waited for.
  for (auto& w : workers) w.Client->Interrupt();
  for (auto& w : workers)
    if (w.Thread.joinable()) w.Thread.join();
  ::close(wakePipe_[0]);
  ::close(wakePipe_[1]);
  SSL_CTX_free(tls_);
  // Every script has ended: on the test's own thread, each failure is the test's.
  for (const std::string& failure : scriptFailures_)
    ADD_FAILURE() << "LoopbackServer on port " << port_ << ": a script " << failure;
}

std::uint16_t LoopbackServer::Port() const {
  return port_;
}

std::string LoopbackServer::Url(const std::string& pathAndQuery) const {
  return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + pathAndQuery;
}

std::vector<std::string> LoopbackServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::size_t LoopbackServer::ConnectionCount() const {
  return connectionCount_.load();
}

void LoopbackServer::RecordRequest(std::string request) {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.push_back(std::move(request));
}

void LoopbackServer::RecordScriptFailure(std::string what) {
  std::lock_guard<std::mutex> lock(mutex_);
  scriptFailures_.push_back(std::move(what));
}

void LoopbackServer::Release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
  }
  stopCv_.notify_all();
}

bool LoopbackServer::WaitForRelease() {
  std::unique_lock<std::mutex> lock(mutex_);
  // released_ is not cleared again, so scripts that arrive after the release pass straight
  // through. If both flags are set, the release wins.
  stopCv_.wait(lock, [this] { return released_ || stopping_.load(); });
  return released_;
}

void LoopbackServer::SleepMs(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Release notifies the same condition variable; the predicate sends a sleeper back for the rest
  // of its time.
  stopCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
}

// Runs on the accept thread at each new connection, so ended threads do not pile up during a long
// test.
void LoopbackServer::ReapFinished() {
  std::list<Worker> finished;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      // Taken before the splice, after which `it` belongs to the other list.
      auto next = std::next(it);
      if (it->Done.load()) finished.splice(finished.end(), workers_, it);
      it = next;
    }
  }
  for (auto& w : finished) w.Thread.join();
}

void LoopbackServer::AcceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    int r = ::poll(fds, 2, -1);
    if (stopping_) return;
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Without this, small writes could be held back and merged, and a script that drips bytes
    // would not be seen to drip.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ++connectionCount_;
    ReapFinished();
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked again under the lock, since the stop may have come during the accept or the reaping.
    if (stopping_) {
      ::close(fd);
      return;
    }
    // List nodes do not move, so the reference the thread captures holds until the node is
    // destroyed after its join.
    Worker& w = workers_.emplace_back();
    w.Client = std::make_shared<Connection>(*this, fd);
    w.Thread = std::thread([this, &w] {
      // A throwing script ends its own connection; the test hears of it at the end.
      if (tls_) {
        // OpenSSL writes with plain write(): a client gone must not end the test process.
        sigset_t pipe;
        // Blocks the signal for this worker only; plain sends use MSG_NOSIGNAL instead.
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
      }
      try {
        // A failed handshake skips the script and is not recorded as a failure, though the
        // connection has been counted.
        if (!tls_ || w.Client->AcceptTls(tls_)) script_(*w.Client);
      } catch (const std::exception& e) {
        RecordScriptFailure(std::string("threw: ") + e.what());
      } catch (...) {
        RecordScriptFailure("threw something that is no std::exception");
      }
      w.Client->Close();
      // Set last, so that reaping joins only threads with no work left.
      w.Done = true;
    });
  }
}

std::uint16_t RefusedPort() {
  std::uint16_t port = 0;
  int fd = OpenListener(port);
  ::close(fd);
  return port;
}

LoopbackServer::Script ReplyWith(std::string bytes) {
  return [bytes = std::move(bytes)](Connection& c) {
    c.ReadRequest();
    c.Send(bytes);
  };
}

}  // namespace qm::test
