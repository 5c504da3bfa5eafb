// When libcurl next wakes an exchange whose connect is under way: a host of one address
// family has no second family to start, so nothing wakes it before its connect timeout.
// A wake-up for nothing made libcurl carry on hundreds of handshakes in one call on a
// loop behind with TLS work, and that loop's stops and deadlines waited for them.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <stdexcept>
#include <string>

#include "http/HttpClient.h"
#include "http/NameLookup.h"

namespace qm {
namespace {

// A listener on 127.0.0.1 whose accept queue is full: a connect to it stays under way.
class FullListener {
 public:
  FullListener() {
    address_.sin_family = AF_INET;
    address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address_;
    if (listener_ < 0 || ::bind(listener_, Address(), sizeof address_) != 0 || ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address_), &length) != 0)
      throw std::runtime_error("no listener");
    for (int& fd : fillers_) {
      fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(fd, Address(), sizeof address_);
    }
  }
  ~FullListener() {
    for (const int fd : fillers_) ::close(fd);
    ::close(listener_);
  }
  int Port() const { return ntohs(address_.sin_port); }

 private:
  const sockaddr* Address() const { return reinterpret_cast<const sockaddr*>(&address_); }
  int listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address_{};
  std::array<int, 3> fillers_{};  // the first fills the queue, the others wait behind it
};

TEST(ConnectWake, OnlyAHostOfBothFamiliesIsWokenForTheSecond) {
  constexpr long kTimeoutMs = 30000;
  const FullListener listener;
  const std::string port = std::to_string(listener.Port());
  struct Case {
    const char* Url;
    const char* Addresses;  // of the looked-up name
    bool WokenEarly;
  };
  for (const Case& c :
       {Case{"http://127.0.0.1:", "", false}, Case{"http://v4.qm.invalid:", "127.0.0.1", false},
        Case{"http://both.qm.invalid:", "127.0.0.1,[::1]", true}}) {
    SCOPED_TRACE(c.Url);
    HttpClient client;
    client.SetTimeout(std::chrono::milliseconds(kTimeoutMs));
    ASSERT_TRUE(client.Begin("HEAD", c.Url + port + "/"));
    if (!client.PendingLookup().empty()) {
      LookupResult found;
      found.Result = LookupResult::Outcome::Found;
      found.Addresses = c.Addresses;
      const std::optional<TransportError> error = client.LookupEnded(found);
      ASSERT_FALSE(error) << error->Text;
    }
    CURLM* multi = curl_multi_init();
    ASSERT_NE(multi, nullptr);
    ASSERT_EQ(curl_multi_add_handle(multi, static_cast<CURL*>(client.Easy())), CURLM_OK);
    int running = 0;
    curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &running);  // the connect begins
    long nextMs = -1;
    curl_multi_timeout(multi, &nextMs);
    EXPECT_EQ(running, 1);
    if (c.WokenEarly)
      EXPECT_LE(nextMs, CURL_HET_DEFAULT) << "the second family is not started after libcurl's delay";
    else
      EXPECT_GT(nextMs, kTimeoutMs / 2) << "woken before its connect timeout";
    curl_multi_remove_handle(multi, static_cast<CURL*>(client.Easy()));
    curl_multi_cleanup(multi);
  }
}

}  // namespace
}  // namespace qm
