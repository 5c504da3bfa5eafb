#include "http/NameLookup.h"

#include <ares.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "common/TextUtil.h"

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;

// libcurl's own DNS cache keeps an answer this long.
constexpr auto kKeepAddressesFor = std::chrono::seconds(60);

class AddressCache {
 public:
  std::optional<std::string> Find(const std::string& host) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(host);
    if (it == entries_.end() || it->second.second <= Clock::now()) return std::nullopt;
    return it->second.first;
  }
  void Add(const std::string& host, const std::string& addresses) {
    std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
    // Entries expire in the order they were made: the old ones go from the front.
    while (!order_.empty() && order_.front().first <= now) {
      auto it = entries_.find(order_.front().second);
      if (it != entries_.end() && it->second.second == order_.front().first) entries_.erase(it);
      order_.pop_front();
    }
    const Clock::time_point expires = now + kKeepAddressesFor;
    entries_[host] = {addresses, expires};
    order_.emplace_back(expires, host);
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    order_.clear();
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::pair<std::string, Clock::time_point>> entries_;
  std::deque<std::pair<Clock::time_point, std::string>> order_;
};

AddressCache& Cache() {
  static AddressCache cache;
  return cache;
}

// The system's configuration read once into a channel that each lookup copies.
struct ChannelSource {
  std::mutex Mutex;
  ares_channel Template = nullptr;  // under Mutex
  std::string Servers;              // under Mutex
};

ChannelSource& Source() {
  static ChannelSource source;
  return source;
}

// Asks for IPv6 addresses only where an IPv6 socket can be had, as libcurl does.
int AddressFamily() {
  static const int family = [] {
    const int fd = ::socket(AF_INET6, SOCK_DGRAM, 0);
    if (fd < 0) return AF_INET;
    ::close(fd);
    return AF_UNSPEC;
  }();
  return family;
}

// A file c-ares could not open (ARES_EFILE) for want of a descriptor.
bool NoDescriptorFor(int status) {
  return status == ARES_EFILE && (errno == EMFILE || errno == ENFILE);
}

// Null when no channel can be had; noDescriptor then says whether descriptors ran out.
ares_channel NewChannel(bool& noDescriptor) {
  static std::once_flag initOnce;
  std::call_once(initOnce, [] { ares_library_init(ARES_LIB_INIT_ALL); });
  ChannelSource& source = Source();
  std::lock_guard lock(source.Mutex);
  if (!source.Template) {
    errno = 0;
    if (const int status = ares_init(&source.Template); status != ARES_SUCCESS) {
      noDescriptor = NoDescriptorFor(status);
      source.Template = nullptr;
      return nullptr;
    }
    if (!source.Servers.empty()) ares_set_servers_ports_csv(source.Template, source.Servers.c_str());
  }
  ares_channel channel = nullptr;
  errno = 0;
  const int status = ares_dup(&channel, source.Template);
  noDescriptor = status != ARES_SUCCESS && NoDescriptorFor(status);
  return status == ARES_SUCCESS ? channel : nullptr;
}

// c-ares's own socket calls, with every socket opened here: c-ares ends a query whose
// socket cannot be had as refused, and only this call knows why. It leaves the options of
// sockets it did not open to us: non-blocking and closed on exec, as its own.
int CloseSocket(ares_socket_t fd, void* /*lookup*/) {
  return ::close(fd);
}
int ConnectSocket(ares_socket_t fd, const sockaddr* address, ares_socklen_t length, void* /*lookup*/) {
  return ::connect(fd, address, length);
}
ares_ssize_t ReceiveFrom(ares_socket_t fd, void* buffer, std::size_t length, int flags, sockaddr* from,
                         ares_socklen_t* fromLength, void* /*lookup*/) {
  return ::recvfrom(fd, buffer, length, flags, from, fromLength);
}
ares_ssize_t SendVector(ares_socket_t fd, const iovec* pieces, int count, void* /*lookup*/) {
  msghdr message{};
  message.msg_iov = const_cast<iovec*>(pieces);
  message.msg_iovlen = static_cast<std::size_t>(count);
  return ::sendmsg(fd, &message, MSG_NOSIGNAL);  // as c-ares sends on its own sockets
}

std::string AddressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    return text;
  }
  if (address->sa_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    return std::string("[") + text + "]";
  }
  return {};
}

}  // namespace

std::optional<std::string> KnownAddresses(const std::string& host) {
  in_addr numeric{};
  if (::inet_aton(host.c_str(), &numeric) != 0) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &numeric, text, sizeof text);
    return std::string(text);
  }
  return Cache().Find(AsciiLower(host));
}

bool IsLookedUpHere(const std::string& host) {
  if (host.empty() || host.front() == '[' || host.find(':') != std::string::npos) return false;
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return false;
  const std::string lower = AsciiLower(host);
  const std::string_view suffix = ".localhost";
  if (lower == "localhost" || (lower.size() > suffix.size() &&
                               lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0))
    return false;
  return std::none_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

void SetNameServers(const std::string& servers) {
  ChannelSource& source = Source();
  {
    std::lock_guard lock(source.Mutex);
    if (source.Template) ares_destroy(source.Template);
    source.Template = nullptr;
    source.Servers = servers;
  }
  // Addresses other servers gave do not count.
  Cache().Clear();
}

int NameLookup::OpenSocket(int family, int type, int protocol, void* lookup) {
  const int fd = ::socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
  if (fd < 0 && (errno == EMFILE || errno == ENFILE)) static_cast<NameLookup*>(lookup)->noSocket_ = true;
  return fd;
}

NameLookup::NameLookup(const std::string& host, SocketWatch watch)
    : host_(AsciiLower(host)), watch_(std::move(watch)) {
  bool noDescriptor = false;
  channel_ = NewChannel(noDescriptor);
  if (!channel_) {
    finished_ = true;
    result_.Result = LookupResult::Outcome::Failed;
    result_.Error = "Host not found";
    result_.FailureKind = OutcomeKind::Other;  // no name server was asked
    result_.NoDescriptor = noDescriptor;
    return;
  }
  static const ares_socket_functions kSockets{&NameLookup::OpenSocket, &CloseSocket, &ConnectSocket,
                                              &ReceiveFrom, &SendVector};
  ares_set_socket_functions(channel_, &kSockets, this);
  ares_addrinfo_hints hints{};
  hints.ai_family = AddressFamily();
  hints.ai_socktype = SOCK_STREAM;
  ares_getaddrinfo(channel_, host_.c_str(), nullptr, &hints, &NameLookup::OnAnswer, this);
  if (!finished_) SyncSockets();
}

NameLookup::~NameLookup() {
  for (const auto& [fd, mode] : watched_) watch_(fd, false, false);
  watched_.clear();
  finished_ = true;  // the cancellation's own answer is not looked at
  if (channel_) ares_destroy(channel_);
}

void NameLookup::OnAnswer(void* data, int status, int /*timeouts*/, ares_addrinfo* answer) {
  auto* self = static_cast<NameLookup*>(data);
  if (self->finished_) {  // cancelled
    if (answer) ares_freeaddrinfo(answer);
    return;
  }
  self->finished_ = true;
  LookupResult& r = self->result_;
  if (status == ARES_SUCCESS && answer) {
    for (const ares_addrinfo_node* node = answer->nodes; node; node = node->ai_next) {
      const std::string text = AddressText(node->ai_addr);
      if (text.empty() || r.Addresses.find(text) != std::string::npos) continue;
      if (!r.Addresses.empty()) r.Addresses += ',';
      r.Addresses += text;
    }
  }
  if (answer) ares_freeaddrinfo(answer);
  if (!r.Addresses.empty()) {
    r.Result = LookupResult::Outcome::Found;
    Cache().Add(self->host_, r.Addresses);
    return;
  }
  // Only an answer that says the name has no address makes the host one not found; a name
  // server that failed says nothing about the name, and its link may well work tomorrow.
  switch (status) {
    case ARES_SUCCESS:
    case ARES_ENOTFOUND:
    case ARES_ENODATA:
    case ARES_EBADNAME:  // no name a name server could be asked about
      r.Result = LookupResult::Outcome::NotFound;
      break;
    case ARES_ETIMEOUT:
      // The name servers never answered: nothing says the name has no address.
      r.Result = LookupResult::Outcome::Failed;
      r.Error = "Connection timed out";
      r.FailureKind = OutcomeKind::NameServerFailure;
      break;
    case ARES_ESERVFAIL:
    case ARES_EREFUSED:
    case ARES_ENOTIMP:
    case ARES_EFORMERR:
    case ARES_EBADRESP:
    case ARES_ECONNREFUSED:
    case ARES_EOF:
      r.Result = LookupResult::Outcome::Failed;
      r.Error = kNameServerFailureText;
      r.FailureKind = OutcomeKind::NameServerFailure;
      break;
    default:
      r.Result = LookupResult::Outcome::Failed;
      r.Error = ares_strerror(status);
      r.FailureKind = status == ARES_ENOMEM ? OutcomeKind::LocalShortage : OutcomeKind::Other;
      break;
  }
  r.NoDescriptor = r.Result != LookupResult::Outcome::Found && self->noSocket_;
}

void NameLookup::Process(int fd, bool readable, bool writable) {
  if (finished_) return;
  ares_process_fd(channel_, readable ? fd : ARES_SOCKET_BAD, writable ? fd : ARES_SOCKET_BAD);
  SyncSockets();
}

int NameLookup::TimeoutMs() const {
  if (finished_) return -1;
  timeval buffer{};
  const timeval* left = ares_timeout(channel_, nullptr, &buffer);
  if (!left) return -1;
  return static_cast<int>(left->tv_sec * 1000 + (left->tv_usec + 999) / 1000);
}

void NameLookup::SyncSockets() {
  std::vector<std::pair<int, int>> wanted;
  if (!finished_) {
    ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
    const int bits = ares_getsock(channel_, sockets, ARES_GETSOCK_MAXNUM);
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
      const int mode = (ARES_GETSOCK_READABLE(bits, i) ? 1 : 0) | (ARES_GETSOCK_WRITABLE(bits, i) ? 2 : 0);
      if (!mode) break;
      wanted.emplace_back(sockets[i], mode);
    }
  }
  for (const auto& [fd, mode] : watched_)
    if (std::none_of(wanted.begin(), wanted.end(), [fd = fd](const auto& w) { return w.first == fd; }))
      watch_(fd, false, false);
  for (const auto& [fd, mode] : wanted)
    if (std::find(watched_.begin(), watched_.end(), std::make_pair(fd, mode)) == watched_.end())
      watch_(fd, (mode & 1) != 0, (mode & 2) != 0);
  watched_ = std::move(wanted);
}

}  // namespace qm
