#pragma once
// A scripted TCP server on 127.0.0.1 for network tests: every accepted connection runs
// the script on its own thread, which can answer any bytes, stay silent, drip, reset or
// stream without end, in plain text or over TLS. The destructor always returns promptly, and fails the
// running test for every script that ended by throwing.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace qm::test {

class LoopbackServer;
class TestAuthority;

// One accepted client socket, used from the script's thread.
class Connection {
 public:
  Connection(LoopbackServer& server, int fd);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Reads up to and including the blank line after the headers; "" on EOF.
  std::string ReadRequest();
  // Whatever arrives within the time (stops early at EOF).
  std::string ReadSome(int timeoutMs);
  // False when the peer is gone or the server is stopping.
  bool Send(std::string_view bytes);
  // Sleeps, but returns at once when the server is stopping.
  void SleepMs(int ms);
  // Holds the script until the test calls LoopbackServer::Release; false when the server
  // stops first.
  bool WaitForRelease();
  // How the peer ended the connection.
  enum class PeerEnd { Closed, Reset, StillOpen };
  // Drops whatever arrives until the peer ends the connection (over TLS, its TCP end after
  // any close_notify), or until the time is up (StillOpen).
  PeerEnd WaitForPeerEnd(int timeoutMs);
  // The client's port (0 when the connection was gone at its accept).
  std::uint16_t PeerPort() const;
  // Abortive close: the peer sees a connection reset.
  void Reset();
  // Orderly close.
  void Close();
  // Over TLS: the client resumed an earlier session instead of a full handshake.
  bool TlsResumed() const;
  // Plain connections: connects to 127.0.0.1:port and carries the bytes both ways (those
  // read past the last request first) until either side ends; false when the connect fails.
  bool Relay(std::uint16_t port);

 private:
  friend class LoopbackServer;
  void Interrupt();  // from the server's destructor: unblocks any pending socket call
  // The TLS handshake before the script runs; false when the client gave up or refused.
  bool AcceptTls(SSL_CTX* context);
  long Receive(char* buffer, std::size_t size);

  LoopbackServer& server_;
  std::mutex fdMutex_;
  int fd_;
  SSL* tls_ = nullptr;
  std::string pending_;  // bytes read past the end of a request
  std::uint16_t peerPort_ = 0;
};

// Listens on 127.0.0.1 with a port chosen by the system; one thread per connection.
class LoopbackServer {
 public:
  using Script = std::function<void(Connection&)>;
  explicit LoopbackServer(Script script);
  // Speaks TLS with the server certificate of `authority` (the script sees plain bytes).
  LoopbackServer(Script script, const TestAuthority& authority);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t Port() const;
  // "http://127.0.0.1:PORT" + path ("https://" when it speaks TLS).
  std::string Url(const std::string& pathAndQuery = "/") const;
  // Raw request bytes received by ReadRequest, in arrival order.
  std::vector<std::string> Requests() const;
  std::size_t ConnectionCount() const;
  // Lets every script held in WaitForRelease go on, now and from then on.
  void Release();

 private:
  friend class Connection;
  LoopbackServer(Script script, SSL_CTX* tls);  // takes the context
  struct Worker {
    std::shared_ptr<Connection> Client;
    std::thread Thread;
    std::atomic<bool> Done{false};
  };
  void AcceptLoop();
  void ReapFinished();
  bool Stopping() const { return stopping_.load(); }
  void RecordRequest(std::string request);
  void RecordScriptFailure(std::string what);
  void SleepMs(int ms);
  bool WaitForRelease();

  Script script_;
  SSL_CTX* tls_ = nullptr;
  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> connectionCount_{0};
  std::thread acceptThread_;

  mutable std::mutex mutex_;        // guards requests_, workers_, released_ and scriptFailures_
  std::condition_variable stopCv_;  // the server stops, or releases held scripts
  bool released_ = false;
  std::vector<std::string> requests_;
  std::list<Worker> workers_;
  std::vector<std::string> scriptFailures_;  // what each throwing script threw
};

// A 127.0.0.1 port that was bound and closed again: connecting to it is refused.
std::uint16_t RefusedPort();

// A script that reads one request and sends these bytes back.
LoopbackServer::Script ReplyWith(std::string bytes);

}  // namespace qm::test
