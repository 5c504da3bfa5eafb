#pragma once
// One thread that drives many HTTP exchanges at once: a libcurl multi handle fed by epoll,
// each exchange with its own idle and total deadlines, its host name looked up on the
// loop (NameLookup, one lookup per name at a time), plus timers and tasks posted from other
// threads. Everything but Post runs on the loop's thread, inside a posted task or a callback.
// RunHere runs a loop of its own on the calling thread instead, for one exchange.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "http/LinkOutcome.h"
#include "http/WatchedSockets.h"

struct epoll_event;

namespace qm {

class HttpClient;
class NameLookup;

class TransferLoop {
 public:
  using Task = std::function<void()>;
  using Clock = std::chrono::steady_clock;
  using Id = std::uint64_t;

  // Starts the thread; throws when the thread, the multi handle or the descriptors cannot be had.
  // keptConnections: the most connections the loop keeps open for exchanges that keep
  // theirs (HttpClient::SetKeepConnection), the oldest idle one closed first; 0: libcurl's
  // own bound.
  explicit TransferLoop(std::size_t keptConnections = 0);
  // Ends the thread. Exchanges and timers still held are dropped without their callbacks;
  // their clients must still exist.
  ~TransferLoop();
  TransferLoop(const TransferLoop&) = delete;
  TransferLoop& operator=(const TransferLoop&) = delete;

  // Any thread: runs `task` on the loop's thread, in the order posted.
  void Post(Task task);

  // Drives the exchange `client` has prepared with HttpClient::Begin. `done` runs once it
  // has ended, with the client's result (its answer or error text is in the client).
  Id StartTransfer(HttpClient& client, std::function<void(bool)> done);
  // Ends a running exchange now as failed with `error`; `done` runs before this returns.
  // An exchange that has already ended is left alone.
  void AbortTransfer(Id transfer, const TransportError& error);

  // Runs `callback` once `delay` has passed, unless cancelled first.
  Id AddTimer(std::chrono::milliseconds delay, Task callback);
  void CancelTimer(Id timer);

  // Drives the exchange `client` has prepared with HttpClient::Begin to its end on the
  // calling thread, as a loop's thread would, and gives the client's result. Throws as the
  // constructor does.
  static bool RunHere(HttpClient& client);

 private:
  struct WithoutThread {};
  TransferLoop(WithoutThread, std::size_t keptConnections);

  struct Transfer {
    HttpClient* Client = nullptr;
    void* Easy = nullptr;  // null until it is in the multi handle
    std::function<void(bool)> Done;
    Id IdleTimer = 0;
    std::string Lookup;  // the name it waits for, "" when none
    // IdleTimer falls due at this or the idle deadline, whichever comes first; max: none.
    Clock::time_point TotalDeadline = Clock::time_point::max();
  };
  // A name being looked up for the exchanges that wait for it; dropped with the last.
  struct Lookup {
    std::unique_ptr<NameLookup> Resolver;
    std::vector<Id> Waiting;
    Id Owner = 0;  // of its sockets, in sockets_
    Id Timer = 0;  // the resolver's own next timeout
  };

  void Main();
  void RunPosted();
  void RunDueTimers(Clock::time_point now);
  int WaitMs(Clock::time_point now) const;
  void HandleSocket(int fd, std::uint32_t events);
  void EndFinishedTransfers();
  // Ends the exchange: a libcurl result, or `error` when there is one.
  void EndTransfer(Id transfer, int curlCode, std::optional<TransportError> error = std::nullopt);
  Id AddTimerAt(Clock::time_point when, Task callback);
  void ArmIdleTimer(Id transfer, Clock::time_point lastProgress);
  // Exchanges go into the multi handle a few at a time (Admit): libcurl starts every
  // newly added transfer in one call, and a burst of thousands of TLS handshakes there
  // would hold the loop for seconds.
  void AddToMulti(Id transfer);
  void Admit();
  void StartLookup(Id transfer, const std::string& host);
  void LeaveLookup(const std::string& host, Id transfer);
  // After the lookup of `host` has moved: its waiters go on when it has ended, else its
  // timeout is armed again.
  void LookupMoved(const std::string& host);
  void WatchLookupSocket(Id owner, int fd, bool readable, bool writable);
  // Posted stops and due timers between the sockets of one busy pass, so that they never
  // wait for hundreds of TLS handshakes.
  void ServeBetweenSockets();
  // One socket event of a pass (marked handled), and an exchange's events still waiting in
  // it.
  void Dispatch(epoll_event& event);
  void PendingProgress(Id transfer);

  static int OnSocket(void* easy, int fd, int what, void* loop, void* socketData);
  static int OnTimer(void* multi, long timeoutMs, void* loop);

  void* multi_ = nullptr;
  int epoll_ = -1;
  int wakeFd_ = -1;

  std::mutex postMutex_;
  std::vector<Task> posted_;
  std::atomic<bool> anyPosted_{false};  // a cheap look from inside a busy pass
  bool wakeSent_ = false;               // under postMutex_: one eventfd write per batch of posts
  std::atomic<bool> stop_{false};

  Id nextId_ = 1;
  std::unordered_map<Id, Transfer> transfers_;
  WatchedSockets sockets_{-1};  // each socket with the exchange it belongs to
  std::vector<Id> touched_;     // exchanges whose sockets moved in this step
  std::unordered_map<std::string, Lookup> lookups_;
  std::deque<Id> admissions_;                         // ready for the multi handle, in order
  std::unordered_map<Id, std::string> lookupOwners_;  // owner of a lookup's sockets -> its name
  Clock::time_point lastServed_{};
  std::span<epoll_event> unhandled_;  // of the pass under way
  bool curlTimerSet_ = false;
  Clock::time_point curlDeadline_{};

  // Deadlines in a min-heap (std::greater): a cancelled timer leaves its entry behind until
  // it falls due or the cancelled entries outnumber the live ones.
  using TimerEntry = std::pair<Clock::time_point, Id>;
  std::vector<TimerEntry> timerHeap_;
  std::unordered_map<Id, Task> timers_;

  std::thread thread_;
};

}  // namespace qm
