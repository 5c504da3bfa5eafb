#include "http/HttpClient.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <utility>

#include "common/TextUtil.h"
#include "http/ClientUrl.h"
#include "http/HttpLayer.h"
#include "http/NameLookup.h"
#include "http/TransferLoop.h"
#include "http/TransportErrors.h"
#include "http/TrustStore.h"
#include "http/Url.h"

namespace qm {
namespace {

constexpr const char* kNoClientText =
    "The HTTP library could not create a client (out of memory or descriptors)";

// How long libcurl waits before it tries a host's other address family as well. A host of
// one family has none to try: the timer would only wake its transfer to look at the
// connection, and on a loop behind with TLS work libcurl then carried the handshakes of
// hundreds of such transfers on in one call, holding up the loop's stops and deadlines.
void SetSecondFamilyDelay(CURL* e, bool oneFamily) {
  constexpr long kNoSecondFamilyMs = 24L * 3600 * 1000;
  curl_easy_setopt(e, CURLOPT_HAPPY_EYEBALLS_TIMEOUT_MS, oneFamily ? kNoSecondFamilyMs : CURL_HET_DEFAULT);
}

// The environment's proxy for the handle's URL as libcurl picks it ("host:port"), to name
// it in a failure's text; "" when it names none. Whether the link went through it is
// libcurl's choice (no_proxy).
std::string EnvironmentProxy(CURL* e) {
  char* url = nullptr;
  curl_easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &url);
  const std::string scheme = url ? AsciiLower(Url::Parse(url).Scheme) : std::string();
  // http_proxy in small letters only, as libcurl reads it (HTTP_PROXY may be set by a CGI
  // request's header).
  std::vector<std::string> names{scheme + "_proxy"};
  if (scheme != "http") names.push_back(AsciiUpper(scheme) + "_PROXY");
  names.insert(names.end(), {"all_proxy", "ALL_PROXY"});
  for (const std::string& name : names)
    if (const char* value = std::getenv(name.c_str()); value && *value) {
      // "host:3128" without a scheme is an HTTP proxy, as libcurl takes it.
      const std::string text = value;
      return ProxyHostAndPort(text.find("://") == std::string::npos ? "http://" + text : text);
    }
  return {};
}

// "a,b,[v6]" as CURLOPT_RESOLVE takes them: all IPv4 or all IPv6.
bool OneAddressFamily(const std::string& addresses) {
  bool v4 = false, v6 = false;
  for (std::size_t begin = 0; begin < addresses.size();) {
    (addresses[begin] == '[' ? v6 : v4) = true;
    const std::size_t comma = addresses.find(',', begin);
    begin = comma == std::string::npos ? addresses.size() : comma + 1;
  }
  return v4 != v6;
}

// Whoever closes a connection first keeps it in TIME_WAIT for a minute. The client asks
// for keep-alive and then closes each connection itself after its one exchange: thousands
// of its own ports to one server then wait out that minute, and every connect() searches
// past them for a free one. An abortive close (a reset) leaves nothing behind; libcurl
// closes only once it has read the answer as far as it wants it, so no answer byte is lost.
int CloseWithoutTimeWait(void* /*clientp*/, curl_socket_t fd, curlsocktype purpose) {
  if (purpose == CURLSOCKTYPE_IPCXN) {
    const linger abortive{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);  // else an ordinary close
  }
  return CURL_SOCKOPT_OK;
}

}  // namespace

struct HttpClient::Handles {
  CURL* Easy = nullptr;
  bool Used = false;  // the easy handle has carried an exchange
  // A socket of the exchange could not be had for want of descriptors: libcurl reports
  // that as any failed connect, without the errno.
  bool NoSocket = false;
  char ErrorBuffer[CURL_ERROR_SIZE] = {};
  // The request's header lines; libcurl reads them until the transfer ends.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> RequestLines{nullptr, &curl_slist_free_all};
  // The looked-up addresses of the host (CURLOPT_RESOLVE); read when the transfer starts.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> Addresses{nullptr, &curl_slist_free_all};
  // Outlives the easy handle's connections: none is kept past its exchange (FORBID_REUSE),
  // and Close frees the handle before the slot goes. A kept connection is told nothing of
  // it (TlsConnectionSlot::Kept).
  TlsConnectionSlot Tls;
  ~Handles() { Close(); }

  // Creates the easy handle, trusting `extraAuthorities` beside the system's; false when
  // libcurl gives none.
  bool Open(const std::string& extraAuthorities) {
    CURL* e = curl_easy_init();
    if (!e) return false;
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_HTTP09_ALLOWED, 1L);
    curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // The answer's reader frames the body by its Content-Length: libcurl's refusal of a
    // bad value would not say what the value was.
    curl_easy_setopt(e, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);  // one exchange per client
    // No connection is ever left to reuse, yet libcurl would walk every open connection to
    // the host before each new one: at thousands of slots on one host that walk was a
    // fifth of the run's CPU.
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, &CloseWithoutTimeWait);
    // An aborted or timed-out exchange leaves a pending name lookup to its thread instead
    // of waiting for it, so a stop is not held up by a slow name server.
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, ErrorBuffer);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &AnswerReader::OnHeader);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &AnswerReader::OnBody);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &Handles::OpenSocket);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, this);
    UseTrustStore(e, Tls, extraAuthorities);
    Easy = e;
    return true;
  }
  // The socket libcurl would open itself, the same call; only its failure is noted.
  static curl_socket_t OpenSocket(void* handles, curlsocktype /*purpose*/, curl_sockaddr* address) {
    const curl_socket_t fd = ::socket(address->family, address->socktype, address->protocol);
    if (fd == CURL_SOCKET_BAD && (errno == EMFILE || errno == ENFILE))
      static_cast<Handles*>(handles)->NoSocket = true;
    return fd;
  }
  void Close() {
    CURL* e = std::exchange(Easy, nullptr);
    Used = false;
    NoSocket = false;
    if (e) curl_easy_cleanup(e);
    RequestLines.reset();
    Addresses.reset();
  }
};

// The libcurl handles are made at the first exchange and dropped by Release, both on the
// thread that runs the exchange, so whoever creates and frees the client does little.
HttpClient::HttpClient() : handles_(std::make_unique<Handles>()) {
  InitHttpLayer();
}

void HttpClient::Release() {
  if (handles_) handles_->Close();
}

HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

void HttpClient::SetProtocol(const std::string& version) {
  version_ = version;
}
void HttpClient::SetTimeout(std::chrono::milliseconds timeout) {
  timeout_ = timeout;
}
void HttpClient::SetTotalLimit(std::chrono::milliseconds limit) {
  totalLimit_ = limit;
}
void HttpClient::SetRange(std::int64_t first, std::int64_t last) {
  rangeFirst_ = first;
  rangeLast_ = last;
}
void HttpClient::SetMimeType(const std::string& mimeType) {
  mimeType_ = mimeType;
}
void HttpClient::AddHeader(const std::string& line) {
  headers_.push_back(line);
}
void HttpClient::SetDocument(std::string body) {
  requestBody_ = std::move(body);
}
void HttpClient::SetBodyLimit(std::int64_t maxBytes) {
  bodyLimit_ = maxBytes;
}
void HttpClient::SetProxy(ProxyMode mode, const std::string& url) {
  proxyMode_ = mode;
  proxyUrl_ = url;
}
void HttpClient::SetCertificates(const std::string& caFile, bool insecure) {
  caFile_ = caFile;
  insecure_ = insecure;
}
void HttpClient::SetKeepConnection(bool keep) {
  keepConnection_ = keep;
}

void HttpClient::ResetRequestSettings() {
  rangeFirst_ = rangeLast_ = 0;
  headers_.clear();
  requestBody_.clear();
  bodyLimit_ = -1;
  proxyMode_ = ProxyMode::None;
  proxyUrl_.clear();
  caFile_.clear();
  insecure_ = false;
  keepConnection_ = false;
}

std::optional<TransportError> HttpClient::Configure(const std::string& method, const ClientUrl& target) {
  CURL* e = handles_->Easy;
  handles_->ErrorBuffer[0] = '\0';
  // A refused setting keeps the one before (a target refused goes out as "/"), so every
  // setting that can fail on its input is checked. libcurl refuses texts over 8,000,000
  // bytes; its request limit of 1 MB is far below that.
  CURLcode refused = CURLE_OK;
  const auto check = [&refused](CURLcode rc) {
    if (refused == CURLE_OK) refused = rc;
  };
  if (proxyMode_ == ProxyMode::None) {
    if (curl_easy_setopt(e, CURLOPT_URL, target.Base.c_str()) != CURLE_OK ||
        curl_easy_setopt(e, CURLOPT_REQUEST_TARGET, target.Target.c_str()) != CURLE_OK)
      return TransportError{OutcomeKind::BadUrl, kUrlTooLongErrorText};
  } else {
    // A set target would go to an HTTP proxy as it is, where the proxy needs the whole URL;
    // only libcurl knows whether the environment's proxy carries the link (no_proxy).
    const std::string whole = target.Base + target.Target.substr(1);
    if (curl_easy_setopt(e, CURLOPT_URL, whole.c_str()) != CURLE_OK ||
        curl_easy_setopt(e, CURLOPT_REQUEST_TARGET, nullptr) != CURLE_OK)
      return TransportError{OutcomeKind::BadUrl, kUrlTooLongErrorText};
    // The proxy's answer to CONNECT is no answer of the link's.
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (proxyMode_ == ProxyMode::Environment) {
      curl_easy_setopt(e, CURLOPT_PROXY, nullptr);  // libcurl reads the environment itself
    } else {
      check(curl_easy_setopt(e, CURLOPT_PROXY, proxyUrl_.c_str()));
      curl_easy_setopt(e, CURLOPT_NOPROXY, "");  // a proxy given carries every link
    }
  }
  if (insecure_) {
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
  }
  if (keepConnection_) {
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 0L);
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 0L);
  }
  // A kept connection outlives this handle and its slot.
  handles_->Tls.Kept = keepConnection_;
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &answer_);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &answer_);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION,
                   version_ == "1.0" ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
  check(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                         timeout_.count() > 0 ? static_cast<long>(timeout_.count()) : 0L));

  curl_easy_setopt(e, CURLOPT_POSTFIELDS, nullptr);  // (this one makes the method POST)
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);          // clears any earlier method
  curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, nullptr);
  const std::string upper = AsciiUpper(method);
  const bool sendBody = !requestBody_.empty();
  if (upper == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (upper != "GET") {
    if (sendBody) {
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, requestBody_.data());
      check(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(requestBody_.size())));
    }
    check(curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, upper.c_str()));
  }

  // The client's own lines in their fixed order; the caller's lines come last.
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, nullptr);
  handles_->RequestLines.reset();
  curl_slist* list = nullptr;
  auto add = [this, &list](const char* line) {
    curl_slist* next = curl_slist_append(list, line);
    if (!next) throw std::runtime_error("Out of memory building the request");
    if (!list) handles_->RequestLines.reset(next);
    list = next;
  };
  add("Accept:");
  add("Expect:");
  add("Keep-Alive: 300");
  add("Connection: keep-alive");
  if (rangeLast_ > 0)
    add(("Range: bytes=" + std::to_string(rangeFirst_) + "-" + std::to_string(rangeLast_)).c_str());
  if (sendBody) {
    add(("Content-Type: " + (mimeType_.empty() ? std::string("application/octet-stream") : mimeType_))
            .c_str());
    add(("Content-Length: " + std::to_string(requestBody_.size())).c_str());
  }
  for (const std::string& h : headers_) add(h.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);
  if (refused != CURLE_OK)
    return TransportError{OutcomeKind::Other,
                          std::string("The HTTP library refused a setting: ") + curl_easy_strerror(refused)};
  return std::nullopt;
}

void HttpClient::PlanLookup(const ClientUrl& target) {
  host_.clear();
  port_.clear();
  pendingLookup_.clear();
  // The host and port exactly as libcurl will look them up.
  const BaseParts parts = ReadBase(target);
  host_ = parts.Host;
  port_ = parts.Port;
  in_addr v4{};
  const bool literal =
      !host_.empty() && (host_.front() == '[' || ::inet_pton(AF_INET, host_.c_str(), &v4) == 1);
  SetSecondFamilyDelay(handles_->Easy, literal);
  // Through a proxy the link's host may be one only the proxy can look up: libcurl looks
  // up whatever it connects to itself.
  if (proxyMode_ != ProxyMode::None) return;
  if (host_.empty() || !IsLookedUpHere(host_)) return;
  if (std::optional<std::string> known = KnownAddresses(host_))
    UseAddresses(*known);
  else
    pendingLookup_ = host_;
}

void HttpClient::UseAddresses(const std::string& addresses) {
  // "+": an entry that expires like a looked-up one, not a permanent one.
  const std::string entry = "+" + host_ + ":" + port_ + ":" + addresses;
  handles_->Addresses.reset(curl_slist_append(nullptr, entry.c_str()));
  curl_easy_setopt(handles_->Easy, CURLOPT_RESOLVE, handles_->Addresses.get());
  SetSecondFamilyDelay(handles_->Easy, OneAddressFamily(addresses));
}

std::optional<TransportError> HttpClient::LookupEnded(const LookupResult& result) {
  pendingLookup_.clear();
  shortOfDescriptors_ = result.NoDescriptor && result.Result != LookupResult::Outcome::Found;
  if (shortOfDescriptors_) return TransportError{OutcomeKind::LocalShortage, result.Error};
  switch (result.Result) {
    case LookupResult::Outcome::NotFound:
      return TransportError{OutcomeKind::NameNotFound, "Host not found"};
    case LookupResult::Outcome::Failed:
      return TransportError{result.FailureKind, result.Error};
    case LookupResult::Outcome::Found:
      break;
  }
  UseAddresses(result.Addresses);
  // As with libcurl's own lookup: its end counts as progress, and the connect timeout
  // runs from the exchange's start.
  const auto now = AnswerReader::Clock::now();
  answer_.NoteSocketActivity(now);
  if (timeout_.count() > 0) {
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(now - start_);
    curl_easy_setopt(handles_->Easy, CURLOPT_CONNECTTIMEOUT_MS,
                     std::max<long>(1, static_cast<long>((timeout_ - spent).count())));
  }
  return std::nullopt;
}

bool HttpClient::Collect(int curlCode) {
  long osErrno = 0;
  curl_easy_getinfo(handles_->Easy, CURLINFO_OS_ERRNO, &osErrno);
  long requestSize = 0;
  curl_easy_getinfo(handles_->Easy, CURLINFO_REQUEST_SIZE, &requestSize);
  shortOfDescriptors_ = curlCode == CURLE_COULDNT_CONNECT && handles_->NoSocket;
  const bool answered = answer_.Finish(curlCode, osErrno, handles_->ErrorBuffer, requestSize > 0);
  // libcurl's text says the connect failed; the kind says why.
  if (shortOfDescriptors_ && !answered) answer_.Fail({OutcomeKind::LocalShortage, answer_.ErrorText()});
  if (!answered && !shortOfDescriptors_ && proxyMode_ != ProxyMode::None) NameProxyFailure(curlCode, osErrno);
  NoteEnd();
  return answered;
}

void HttpClient::NameProxyFailure(int curlCode, long osErrno) {
  long connectCode = 0;
  curl_easy_getinfo(handles_->Easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
  const std::string proxy =
      proxyMode_ == ProxyMode::Given ? ProxyHostAndPort(proxyUrl_) : EnvironmentProxy(handles_->Easy);
  if (std::optional<TransportError> named = ClassifyProxyError(curlCode, osErrno, handles_->ErrorBuffer,
                                                               connectCode, proxy, host_ + ":" + port_))
    answer_.Fail(std::move(*named));
  // libcurl's texts name no password, but a text that did would never show it.
  const Url given = Url::Parse(proxyUrl_);
  const std::size_t colon = given.UserInfo.find(':');
  if (colon != std::string_view::npos && colon + 1 < given.UserInfo.size()) {
    std::string text = answer_.ErrorText();
    const std::string password(given.UserInfo.substr(colon + 1));
    for (std::size_t at = text.find(password); at != std::string::npos; at = text.find(password, at))
      text.replace(at, password.size(), "********");
    if (text != answer_.ErrorText()) answer_.Fail({answer_.Error().Kind, text});
  }
}

void HttpClient::Fail(TransportError error) {
  answer_.Fail(std::move(error));
  NoteEnd();
}

void HttpClient::NoteEnd() {
  elapsed_ = std::chrono::duration_cast<std::chrono::milliseconds>(AnswerReader::Clock::now() - start_);
}

bool HttpClient::Prepare(const std::string& method, const std::string& url) {
  start_ = AnswerReader::Clock::now();
  answer_.Start(bodyLimit_, EqualsNoCase(method, "HEAD"), start_);
  pendingLookup_.clear();
  shortOfDescriptors_ = false;
  if (!handles_) {
    Fail({OutcomeKind::LocalShortage, "No HTTP client"});
    return false;
  }
  // Its request would be longer still: refused before the URL is copied and escaped.
  if (url.size() > kMaxRequestBytes) {
    Fail({OutcomeKind::BadUrl, kUrlTooLongErrorText});
    return false;
  }
  const ClientUrl target = ToClientUrl(url);
  // libcurl refuses such a URL as malformed; it is never sent to some host of our choosing.
  if (!target.HasHost) {
    Fail({OutcomeKind::BadUrl, kNoHostErrorText});
    return false;
  }
  if (target.Secure && !TlsAvailable()) {
    Fail({OutcomeKind::Tls, kNoTlsErrorText});
    return false;
  }
  // One easy handle per exchange: libcurl 7.88 keeps a pointer into the previous
  // exchange's freed header store on the handle, and a folded line right after the next
  // status line writes through it.
  if (handles_->Used) handles_->Close();
  if (!handles_->Easy && !handles_->Open(caFile_)) {
    Fail({OutcomeKind::LocalShortage, kNoClientText});
    return false;
  }
  if (std::optional<TransportError> error = Configure(method, target)) {
    Fail(std::move(*error));
    return false;
  }
  PlanLookup(target);
  handles_->Used = true;
  return true;
}

bool HttpClient::Perform(const std::string& method, const std::string& url) {
  struct ResetAtEnd {
    HttpClient& client;
    ~ResetAtEnd() { client.ResetRequestSettings(); }
  } resetAtEnd{*this};
  if (!Begin(method, url)) return false;
  // The caller's thread drives the exchange on a loop of its own, as every other is driven.
  try {
    return TransferLoop::RunHere(*this);
  } catch (const std::runtime_error&) {  // no loop to be had
    FailTransfer({OutcomeKind::LocalShortage, kNoClientText});
    return false;
  }
}

bool HttpClient::Begin(const std::string& method, const std::string& url) {
  if (Prepare(method, url)) return true;
  ResetRequestSettings();
  return false;
}

void HttpClient::AbandonConnection() {
  if (!handles_ || !handles_->Easy) return;
  void* connection = handles_->Tls.Connection;
  curl_tlssessioninfo* tls = nullptr;
  if (!connection && curl_easy_getinfo(handles_->Easy, CURLINFO_TLS_SSL_PTR, &tls) == CURLE_OK && tls &&
      tls->backend == CURLSSLBACKEND_OPENSSL)
    connection = tls->internals;
  if (!connection) return;
  // Both ways shut as far as OpenSSL knows: a read answers "closed", a shutdown sends nothing.
  SSL_set_shutdown(static_cast<SSL*>(connection), SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
}

void* HttpClient::Easy() const {
  return handles_ ? handles_->Easy : nullptr;
}

void HttpClient::NoteSocketActivity(AnswerReader::Clock::time_point now) {
  if (answer_.AnswerBegun()) return;
  // libcurl notes the time of the answer's first byte as it reads it: asked before the
  // event is handled, the event that brings that byte still counts.
  curl_off_t firstByteUs = 0;
  if (handles_ && handles_->Easy)
    curl_easy_getinfo(handles_->Easy, CURLINFO_STARTTRANSFER_TIME_T, &firstByteUs);
  if (firstByteUs > 0)
    answer_.NoteAnswerBegun();
  else
    answer_.NoteSocketActivity(now);
}

bool HttpClient::FinishTransfer(int curlCode) {
  const bool ok = Collect(curlCode);
  ResetRequestSettings();
  return ok;
}

void HttpClient::FailTransfer(TransportError error) {
  Fail(std::move(error));
  ResetRequestSettings();
}

}  // namespace qm
