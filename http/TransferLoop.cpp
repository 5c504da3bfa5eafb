#include "http/TransferLoop.h"

#include <curl/curl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "http/HttpClient.h"
#include "http/HttpLayer.h"
#include "http/NameLookup.h"
#include "http/TransportErrors.h"

namespace qm {
namespace {

std::system_error SystemFailure(const char* what) {
  // errno is read while the exception is built, before unwinding runs Cleanup, whose close calls
  // could change it.
  return std::system_error(errno, std::generic_category(), what);
}

CURLM* Multi(void* multi) {
  return static_cast<CURLM*>(multi);
}

}  // namespace

TransferLoop::TransferLoop(std::size_t keptConnections) : TransferLoop(WithoutThread{}, keptConnections) {
  thread_ = std::thread(&TransferLoop::Main, this);
}

TransferLoop::TransferLoop(WithoutThread, std::size_t keptConnections) {
  InitHttpLayer();
  struct Cleanup {
    TransferLoop& loop;
    bool armed = true;
    ~Cleanup() {
      if (!armed) return;
      if (loop.multi_) curl_multi_cleanup(Multi(loop.multi_));
      if (loop.epoll_ >= 0) ::close(loop.epoll_);
      if (loop.wakeFd_ >= 0) ::close(loop.wakeFd_);
    }
  } cleanup{*this};

  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (epoll_ < 0) throw SystemFailure("Cannot create the transfer loop");
  sockets_ = WatchedSockets(epoll_);
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) throw SystemFailure("Cannot create the transfer loop");
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = wakeFd_;
  if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, wakeFd_, &event) != 0)
    throw SystemFailure("Cannot create the transfer loop");
  multi_ = curl_multi_init();
  if (!multi_) throw std::runtime_error("The HTTP library could not create a transfer loop");
  curl_multi_setopt(Multi(multi_), CURLMOPT_SOCKETFUNCTION, &TransferLoop::OnSocket);
  curl_multi_setopt(Multi(multi_), CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(Multi(multi_), CURLMOPT_TIMERFUNCTION, &TransferLoop::OnTimer);
  curl_multi_setopt(Multi(multi_), CURLMOPT_TIMERDATA, this);
  if (keptConnections > 0)
    curl_multi_setopt(Multi(multi_), CURLMOPT_MAXCONNECTS, static_cast<long>(keptConnections));
  cleanup.armed = false;
}

TransferLoop::~TransferLoop() {
  stop_.store(true, std::memory_order_release);
  Post({});
  if (thread_.joinable()) thread_.join();
  lookups_.clear();  // cancelled; their sockets leave the epoll set before it closes
  for (auto& [id, transfer] : transfers_)
    if (transfer.Easy) curl_multi_remove_handle(Multi(multi_), static_cast<CURL*>(transfer.Easy));
  curl_multi_cleanup(Multi(multi_));
  ::close(epoll_);
  ::close(wakeFd_);
}

bool TransferLoop::RunHere(HttpClient& client) {
  TransferLoop loop{WithoutThread{}, 0};
  bool ok = false;
  loop.StartTransfer(client, [&loop, &ok](bool result) {
    ok = result;
    // As the destructor stops a loop: the wake-up ends a wait the pass may still begin.
    loop.stop_.store(true, std::memory_order_relaxed);
    loop.Post({});
  });
  loop.Main();  // until the exchange has ended
  return ok;
}

void TransferLoop::Post(Task task) {
  bool wake;
  {
    std::lock_guard lock(postMutex_);
    if (task) posted_.push_back(std::move(task));
    wake = !std::exchange(wakeSent_, true);
  }
  anyPosted_.store(true, std::memory_order_release);
  if (wake) {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wakeFd_, &one, sizeof one);
  }
}

void TransferLoop::RunPosted() {
  // Cleared before the tasks are taken: a post after the taking writes a wake-up of its own.
  std::uint64_t count;
  [[maybe_unused]] ssize_t got = ::read(wakeFd_, &count, sizeof count);
  std::vector<Task> tasks;
  {
    std::lock_guard lock(postMutex_);
    tasks.swap(posted_);
    wakeSent_ = false;
    anyPosted_.store(false, std::memory_order_relaxed);
  }
  for (Task& task : tasks) task();
}

void TransferLoop::Main() {
  constexpr int kMaxEvents = 256;
  epoll_event events[kMaxEvents];
  while (!stop_.load(std::memory_order_acquire)) {
    Admit();
    RunDueTimers(Clock::now());
    EndFinishedTransfers();
    const int n = ::epoll_wait(epoll_, events, kMaxEvents, WaitMs(Clock::now()));
    lastServed_ = Clock::now();
    bool posted = false;
    for (int i = 0; i < n; ++i) {
      if (events[i].data.fd == wakeFd_) {
        posted = true;
        continue;
      }
      // The rest of the pass, for a deadline that falls due meanwhile (PendingProgress).
      unhandled_ = {events + i + 1, events + n};
      Dispatch(events[i]);
      ServeBetweenSockets();
    }
    unhandled_ = {};
    EndFinishedTransfers();
    if (posted) RunPosted();
  }
}

void TransferLoop::Dispatch(epoll_event& event) {
  const int fd = event.data.fd;
  if (fd < 0) return;  // handled already, by PendingProgress
  event.data.fd = -1;
  if (auto l = lookupOwners_.find(sockets_.OwnerOf(fd)); l != lookupOwners_.end()) {
    const std::string host = l->second;
    if (auto it = lookups_.find(host); it != lookups_.end()) {
      const std::uint32_t e = event.events;
      it->second.Resolver->Process(fd, (e & (EPOLLIN | EPOLLERR | EPOLLHUP)) != 0, (e & EPOLLOUT) != 0);
      LookupMoved(host);
    }
  } else {
    HandleSocket(fd, event.events);
  }
}

void TransferLoop::PendingProgress(Id id) {
  // What came for the exchange (or the lookup it waits for) before its deadline but sits
  // further on in this pass is handled first: it may be the progress that keeps it alive.
  const auto t = transfers_.find(id);
  if (t == transfers_.end()) return;
  Id lookupOwner = 0;
  if (auto l = lookups_.find(t->second.Lookup); l != lookups_.end()) lookupOwner = l->second.Owner;
  for (epoll_event& event : unhandled_) {
    if (event.data.fd < 0 || event.data.fd == wakeFd_) continue;
    const Id owner = sockets_.OwnerOf(event.data.fd);
    if (owner == id || (lookupOwner && owner == lookupOwner)) Dispatch(event);
  }
  // And what has come since the pass began: a loop late by load must not call an exchange
  // idle whose answer is waiting.
  if (transfers_.count(id) == 0) return;
  std::vector<pollfd> waiting;
  for (const Id owner : {id, lookupOwner})
    if (owner)
      for (const int fd : sockets_.SocketsOf(owner)) waiting.push_back({fd, POLLIN, 0});
  if (waiting.empty() || ::poll(waiting.data(), waiting.size(), 0) <= 0) return;
  for (const pollfd& p : waiting) {
    if (!p.revents) continue;
    static_assert(POLLIN == EPOLLIN && POLLERR == EPOLLERR && POLLHUP == EPOLLHUP);
    epoll_event event{};
    event.events = static_cast<std::uint32_t>(p.revents & (POLLIN | POLLERR | POLLHUP));
    event.data.fd = p.fd;
    Dispatch(event);
  }
}

void TransferLoop::ServeBetweenSockets() {
  // A TLS handshake step costs about a millisecond of CPU: a pass over a full batch of
  // sockets would otherwise keep stops and deadlines waiting for a quarter of a second.
  constexpr auto kLongestUnserved = std::chrono::milliseconds(2);
  const Clock::time_point now = Clock::now();
  if (now - lastServed_ < kLongestUnserved) return;
  lastServed_ = now;
  Admit();
  RunDueTimers(now);
  EndFinishedTransfers();
  if (anyPosted_.load(std::memory_order_acquire)) RunPosted();
}

int TransferLoop::WaitMs(Clock::time_point now) const {
  if (!admissions_.empty()) return 0;
  Clock::time_point next = Clock::time_point::max();
  if (curlTimerSet_) next = curlDeadline_;
  if (!timerHeap_.empty()) next = std::min(next, timerHeap_.front().first);
  if (next == Clock::time_point::max()) return -1;
  if (next <= now) return 0;
  // Rounded up, so a deadline is never woken for a moment early and then slept past.
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(next - now).count();
  return static_cast<int>(std::min<long long>((us + 999) / 1000, 60'000));
}

void TransferLoop::RunDueTimers(Clock::time_point now) {
  if (curlTimerSet_ && curlDeadline_ <= now) {
    // Cleared before the call, because libcurl may set a new deadline through OnTimer during it,
    // which a later clearing would lose.
    curlTimerSet_ = false;
    int running = 0;
    curl_multi_socket_action(Multi(multi_), CURL_SOCKET_TIMEOUT, 0, &running);
  }
  while (!timerHeap_.empty() && timerHeap_.front().first <= now) {
    std::pop_heap(timerHeap_.begin(), timerHeap_.end(), std::greater<>{});
    const Id id = timerHeap_.back().second;
    timerHeap_.pop_back();
    auto it = timers_.find(id);
    if (it == timers_.end()) continue;  // cancelled
    // Moved out and erased first, so the callback may add or cancel timers freely.
    Task callback = std::move(it->second);
    timers_.erase(it);
    callback();
  }
}

void TransferLoop::HandleSocket(int fd, std::uint32_t events) {
  if (const Id owner = sockets_.OwnerOf(fd)) {
    if (auto t = transfers_.find(owner); t != transfers_.end()) {
      t->second.Client->NoteSocketActivity(Clock::now());
      touched_.push_back(owner);
    }
  }
  int running = 0;
  curl_multi_socket_action(Multi(multi_), fd, CurlSocketEvents(events), &running);
}

void TransferLoop::EndFinishedTransfers() {
  // Every exchange that got its wanted body bytes ends here, as it would at its end.
  for (const Id id : touched_) {
    auto t = transfers_.find(id);
    if (t != transfers_.end() && t->second.Client->Reader().StoppedAtLimit()) EndTransfer(id, CURLE_OK);
  }
  touched_.clear();
  int queued = 0;
  while (CURLMsg* msg = curl_multi_info_read(Multi(multi_), &queued)) {
    if (msg->msg != CURLMSG_DONE) continue;
    char* data = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &data);
    EndTransfer(reinterpret_cast<std::uintptr_t>(data), msg->data.result);
  }
}

TransferLoop::Id TransferLoop::StartTransfer(HttpClient& client, std::function<void(bool)> done) {
  const Id id = nextId_++;
  CURL* easy = static_cast<CURL*>(client.Easy());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, reinterpret_cast<char*>(static_cast<std::uintptr_t>(id)));
  Transfer& transfer = transfers_[id];
  transfer.Client = &client;
  transfer.Done = std::move(done);
  // However the answer keeps coming, the exchange ends by its total limit; a limit beyond
  // the clock's range is none.
  if (const std::chrono::milliseconds limit = client.TotalLimit(); limit.count() > 0) {
    const Clock::time_point now = Clock::now();
    if (limit < std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now))
      transfer.TotalDeadline = now + limit;
  }
  // Both deadlines cover the name lookup, as libcurl's own lookup counted.
  if (client.Timeout().count() > 0 || transfer.TotalDeadline != Clock::time_point::max())
    ArmIdleTimer(id, client.Reader().LastProgress());
  if (!client.PendingLookup().empty())
    StartLookup(id, client.PendingLookup());
  else
    AddToMulti(id);
  return id;
}

void TransferLoop::AddToMulti(Id id) {
  admissions_.push_back(id);
}

void TransferLoop::Admit() {
  // About a millisecond of CPU each when libcurl starts them (a TLS client hello).
  constexpr int kAdmittedAtOnce = 16;
  for (int n = 0; n < kAdmittedAtOnce && !admissions_.empty();) {
    const Id id = admissions_.front();
    admissions_.pop_front();
    auto t = transfers_.find(id);
    if (t == transfers_.end() || t->second.Easy) continue;  // ended meanwhile
    ++n;
    Transfer& transfer = t->second;
    CURL* easy = static_cast<CURL*>(transfer.Client->Easy());
    if (CURLMcode mc = curl_multi_add_handle(Multi(multi_), easy); mc != CURLM_OK) {
      EndTransfer(id, CURLE_OK,
                  TransportError{mc == CURLM_OUT_OF_MEMORY ? OutcomeKind::LocalShortage : OutcomeKind::Other,
                                 curl_multi_strerror(mc)});
      continue;
    }
    transfer.Easy = easy;
    // The idle clock runs from here: waiting for admission is no wait for the server.
    transfer.Client->NoteSocketActivity(Clock::now());
  }
}

void TransferLoop::StartLookup(Id id, const std::string& host) {
  transfers_.at(id).Lookup = host;
  auto [it, fresh] = lookups_.try_emplace(host);
  it->second.Waiting.push_back(id);
  if (!fresh) return;  // the name is being looked up already
  // Its sockets share the epoll set with the exchanges', under an owner of their own.
  const Id owner = nextId_++;
  it->second.Owner = owner;
  lookupOwners_.emplace(owner, host);
  it->second.Resolver =
      std::make_unique<NameLookup>(host, [this, owner](int fd, bool readable, bool writable) {
        WatchLookupSocket(owner, fd, readable, writable);
      });
  LookupMoved(host);
}

void TransferLoop::LookupMoved(const std::string& host) {
  auto it = lookups_.find(host);
  if (it == lookups_.end()) return;
  Lookup& lookup = it->second;
  CancelTimer(std::exchange(lookup.Timer, 0));
  if (!lookup.Resolver->Finished()) {
    if (const int ms = lookup.Resolver->TimeoutMs(); ms >= 0)
      lookup.Timer = AddTimer(std::chrono::milliseconds(ms), [this, host] {
        auto l = lookups_.find(host);
        if (l == lookups_.end()) return;
        l->second.Timer = 0;
        l->second.Resolver->Process(-1, false, false);
        LookupMoved(host);
      });
    return;
  }
  Lookup ended = std::move(lookup);
  lookups_.erase(it);
  const LookupResult result = ended.Resolver->Result();
  ended.Resolver.reset();
  lookupOwners_.erase(ended.Owner);
  for (const Id id : ended.Waiting) {
    auto t = transfers_.find(id);
    if (t == transfers_.end()) continue;
    t->second.Lookup.clear();
    if (std::optional<TransportError> error = t->second.Client->LookupEnded(result))
      EndTransfer(id, CURLE_OK, std::move(error));
    else
      AddToMulti(id);
  }
}

void TransferLoop::LeaveLookup(const std::string& host, Id id) {
  auto it = lookups_.find(host);
  if (it == lookups_.end()) return;
  std::erase(it->second.Waiting, id);
  if (!it->second.Waiting.empty()) return;
  // Nobody waits any more: the lookup is cancelled, its sockets closed.
  Lookup dropped = std::move(it->second);
  lookups_.erase(it);
  CancelTimer(dropped.Timer);
  dropped.Resolver.reset();
  lookupOwners_.erase(dropped.Owner);
}

void TransferLoop::WatchLookupSocket(Id owner, int fd, bool readable, bool writable) {
  if (!readable && !writable)
    sockets_.Unwatch(fd, owner);
  else
    sockets_.Watch(fd, owner, (readable ? EPOLLIN : 0u) | (writable ? EPOLLOUT : 0u));
}

void TransferLoop::ArmIdleTimer(Id id, Clock::time_point lastProgress) {
  Transfer& transfer = transfers_.at(id);
  const std::chrono::milliseconds timeout = transfer.Client->Timeout();
  const Clock::time_point idleDeadline =
      timeout.count() > 0 ? lastProgress + timeout : Clock::time_point::max();
  transfer.IdleTimer = AddTimerAt(std::min(idleDeadline, transfer.TotalDeadline), [this, id] {
    auto t = transfers_.find(id);
    if (t == transfers_.end()) return;
    t->second.IdleTimer = 0;
    // Waiting for admission is no wait for the server: the idle clock starts once admitted.
    const bool waiting = !t->second.Easy && t->second.Lookup.empty();
    if (!waiting) {
      PendingProgress(id);
      EndFinishedTransfers();
      t = transfers_.find(id);
      if (t == transfers_.end()) return;
    }
    const Clock::time_point now = Clock::now();
    const Clock::time_point last = waiting ? now : t->second.Client->Reader().LastProgress();
    const std::chrono::milliseconds idle = t->second.Client->Timeout();
    const Clock::time_point idleEnd = idle.count() > 0 ? last + idle : Clock::time_point::max();
    // Progress since the timer was set moves the idle deadline instead of ending the exchange.
    if (now < std::min(idleEnd, t->second.TotalDeadline))
      ArmIdleTimer(id, last);
    else if (idleEnd <= t->second.TotalDeadline)
      EndTransfer(id, CURLE_OK, TransportError{OutcomeKind::TimedOut, "Connection timed out"});
    else
      EndTransfer(id, CURLE_OK,
                  TransportError{OutcomeKind::TotalTimeExceeded,
                                 TotalLimitErrorText(t->second.Client->TotalLimit())});
  });
}

void TransferLoop::AbortTransfer(Id id, const TransportError& error) {
  if (transfers_.count(id)) EndTransfer(id, CURLE_OK, error);
}

void TransferLoop::EndTransfer(Id id, int curlCode, std::optional<TransportError> error) {
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return;
  Transfer transfer = std::move(it->second);
  transfers_.erase(it);
  CancelTimer(transfer.IdleTimer);
  if (!transfer.Lookup.empty()) LeaveLookup(transfer.Lookup, id);
  if (transfer.Easy) {
    if (error) transfer.Client->AbandonConnection();
    curl_multi_remove_handle(Multi(multi_), static_cast<CURL*>(transfer.Easy));
  }
  bool ok = false;
  if (!error)
    ok = transfer.Client->FinishTransfer(curlCode);
  else
    transfer.Client->FailTransfer(std::move(*error));
  transfer.Done(ok);
}

TransferLoop::Id TransferLoop::AddTimer(std::chrono::milliseconds delay, Task callback) {
  return AddTimerAt(Clock::now() + delay, std::move(callback));
}

TransferLoop::Id TransferLoop::AddTimerAt(Clock::time_point when, Task callback) {
  const Id id = nextId_++;
  timers_.emplace(id, std::move(callback));
  timerHeap_.emplace_back(when, id);
  std::push_heap(timerHeap_.begin(), timerHeap_.end(), std::greater<>{});
  return id;
}

// Id 0 means no timer. Cancelling erases the callback and leaves the heap entry, which
// RunDueTimers skips.
void TransferLoop::CancelTimer(Id id) {
  if (!id || timers_.erase(id) == 0) return;
  // Every exchange's idle timer is cancelled when it ends, long before its deadline: the
  // heap is cleared of cancelled entries once they outnumber the live ones, so it holds
  // what runs rather than every link of the last idle timeout.
  constexpr std::size_t kSlack = 64;
  // With 10 live timers the sweep starts above 84 entries. Erasing breaks the heap order, hence
  // the rebuild.
  if (timerHeap_.size() > 2 * timers_.size() + kSlack) {
    std::erase_if(timerHeap_, [this](const TimerEntry& entry) { return !timers_.count(entry.second); });
    std::make_heap(timerHeap_.begin(), timerHeap_.end(), std::greater<>{});
  }
}

int TransferLoop::OnSocket(void* easy, int fd, int what, void* loopData, void* /*socketData*/) {
  auto* loop = static_cast<TransferLoop*>(loopData);
  char* data = nullptr;
  curl_easy_getinfo(static_cast<CURL*>(easy), CURLINFO_PRIVATE, &data);
  const Id id = reinterpret_cast<std::uintptr_t>(data);
  if (what == CURL_POLL_REMOVE) {
    loop->sockets_.Unwatch(fd, id);
    return 0;
  }
  std::uint32_t events = 0;
  if (what & CURL_POLL_IN) events |= EPOLLIN;
  if (what & CURL_POLL_OUT) events |= EPOLLOUT;
  loop->sockets_.Watch(fd, id, events);
  return 0;
}

// Only records the deadline, as calling libcurl from its own callback would re-enter it. A timeout
// of 0 is due on the next turn of Main; a negative one clears the deadline.
int TransferLoop::OnTimer(void* /*multi*/, long timeoutMs, void* loopData) {
  auto* loop = static_cast<TransferLoop*>(loopData);
  loop->curlTimerSet_ = timeoutMs >= 0;
  if (timeoutMs >= 0) loop->curlDeadline_ = Clock::now() + std::chrono::milliseconds(timeoutMs);
  return 0;
}

}  // namespace qm
