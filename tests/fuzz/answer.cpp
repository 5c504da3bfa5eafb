// The real HTTP client reading answers chosen by the fuzzer from a server on 127.0.0.1
// started inside this process. The server reads the whole request, sends the bytes and
// ends the connection (orderly or with a reset), so every exchange must end well before
// its timeout. A success has a status line read as the bytes say (or none and code 0);
// a failure has a one-line error text and no answer; no body beyond its limit.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "common/TextUtil.h"
#include "http/HttpClient.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

constexpr int kTimeoutMs = 5000;

class AnswerServer {
 public:
  AnswerServer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    QM_FUZZ_CHECK(listenFd_ >= 0 && ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
                  ::listen(listenFd_, 16) == 0 &&
                  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0);
    port_ = ntohs(addr.sin_port);
    std::thread([this] { Serve(); }).detach();  // lives as long as the process
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/fuzz"; }

  void SetAnswer(std::string bytes, bool reset) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(bytes);
    reset_ = reset;
  }

 private:
  static bool WaitReadable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
  }

  // The request head and as many body bytes as its Content-Length names.
  static void ReadRequest(int fd) {
    std::string request;
    std::size_t need = std::string::npos;
    char buf[4096];
    while (request.size() < need && WaitReadable(fd, 2000)) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      request.append(buf, static_cast<std::size_t>(n));
      const std::size_t headEnd = request.find("\r\n\r\n");
      if (headEnd != std::string::npos && need == std::string::npos) {
        const std::string head = qm::AsciiLower(request.substr(0, headEnd));
        const std::size_t at = head.find("\r\ncontent-length: ");
        need = headEnd + 4 + (at == std::string::npos ? 0 : std::stoul(head.substr(at + 18)));
      }
    }
  }

  void Serve() {
    for (;;) {
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string answer;
      bool reset;
      {
        std::lock_guard lock(mutex_);
        answer = answer_;
        reset = reset_;
      }
      ReadRequest(fd);
      std::string_view rest = answer;
      while (!rest.empty()) {
        const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(n));
      }
      if (reset) {
        const linger abortive{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
      } else {
        // Orderly end: no more bytes, then wait for the client to close its side.
        ::shutdown(fd, SHUT_WR);
        char buf[4096];
        while (WaitReadable(fd, 2000) && ::recv(fd, buf, sizeof buf, 0) > 0) {
        }
      }
      ::close(fd);
    }
  }

  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::string answer_;
  bool reset_ = false;
};

// The number after the status line's first blank, when it is one of 1 to 9 digits.
std::int32_t StatusCodeOf(std::string_view line) {
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return 0;
  std::string_view word = line.substr(blank + 1);
  word = word.substr(0, word.find(' '));
  if (word.empty() || word.size() > 9 || word.find_first_not_of("0123456789") != std::string_view::npos)
    return 0;
  return std::stoi(std::string(word));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static AnswerServer server;
  static qm::HttpClient client;
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::string answer(reinterpret_cast<const char*>(data) + 1, size - 1);
  static const char* const kMethods[] = {"HEAD", "GET", "POST", "GET"};
  const std::string method = kMethods[mode & 3];
  static const std::int64_t kLimits[] = {-1, 0, 17, 1025};
  const std::int64_t limit = method == "HEAD" ? -1 : kLimits[(mode >> 2) & 3];
  server.SetAnswer(answer, (mode & 0x10) != 0);

  client.SetProtocol((mode & 0x20) ? "1.0" : "1.1");
  client.SetTimeout(std::chrono::milliseconds(kTimeoutMs));
  client.SetBodyLimit(limit);
  if (limit > 0) client.SetRange(0, limit - 1);
  if (method == "POST") client.SetDocument("field=value");
  const auto start = std::chrono::steady_clock::now();
  const bool ok = client.Perform(method, server.Url());
  const auto elapsed = std::chrono::steady_clock::now() - start;
  QM_FUZZ_CHECK(elapsed < std::chrono::milliseconds(kTimeoutMs));

  const std::vector<std::string>& headers = client.ResponseHeaders();
  const std::string body = client.TakeDocument();
  const std::string& error = client.LastErrorText();
  if (!ok) {
    QM_FUZZ_CHECK(!error.empty() && error.find_first_of("\r\n") == std::string::npos);
    QM_FUZZ_CHECK(headers.empty() && body.empty() && client.ResultCode() == 0);
    return 0;
  }
  QM_FUZZ_CHECK(error.empty());
  if (headers.empty()) {
    QM_FUZZ_CHECK(client.ResultCode() == 0 && client.ResultString().empty());
  } else {
    const std::string& statusLine = headers.front();
    QM_FUZZ_CHECK(statusLine.size() >= 5 && qm::EqualsNoCase(statusLine.substr(0, 5), "http/"));
    QM_FUZZ_CHECK(answer.find(statusLine) != std::string::npos);
    QM_FUZZ_CHECK(client.ResultCode() == StatusCodeOf(statusLine));
    QM_FUZZ_CHECK(headers.back().empty());
    // Lines without their ends (a bare CR inside a line is the server's own byte).
    for (const std::string& line : headers)
      QM_FUZZ_CHECK(line.find('\n') == std::string::npos && (line.empty() || line.back() != '\r'));
  }
  if (limit >= 0) QM_FUZZ_CHECK(body.size() <= static_cast<std::size_t>(limit));
  if (method == "HEAD") QM_FUZZ_CHECK(body.empty());
  QM_FUZZ_CHECK(body.size() <= answer.size());
  return 0;
}
