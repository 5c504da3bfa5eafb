// The transfer loop on its own: tasks posted from many threads, hundreds of exchanges with
// their own idle deadlines in one loop, aborts and timers.
#include "http/TransferLoop.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "http/HttpClient.h"
#include "http/HttpLayer.h"
#include "http/HttpRequests.h"
#include "http/TrustStore.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/OutcomeKindPrint.h"
#include "tests/support/TestAuthority.h"

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;
using test::Connection;
using test::LoopbackServer;

constexpr auto kHangBound = std::chrono::seconds(60);

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A post racing the loop's taking of the posted tasks must not wait for the next post.
TEST(TransferLoop, EveryTaskPostedFromManyThreadsRunsInTheOrderOfItsThread) {
  TransferLoop loop;
  constexpr int kThreads = 4, kTasks = 20000;
  std::vector<int> next(kThreads, 0);  // touched on the loop's thread only
  std::atomic<int> outOfOrder{0};
  std::atomic<int> run{0};
  std::promise<void> allRun;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([&, t] {
      for (int i = 0; i < kTasks; ++i)
        loop.Post([&, t, i] {
          if (next[t]++ != i) ++outOfOrder;
          if (++run == kThreads * kTasks) allRun.set_value();
        });
    });
  for (std::thread& p : posters) p.join();
  ASSERT_EQ(allRun.get_future().wait_for(kHangBound), std::future_status::ready) << run << " tasks ran";
  EXPECT_EQ(outOfOrder, 0);
}

// 299 silent servers and one that drips a byte of its body every 150 ms, all in one loop
// with an idle timeout of 1 s: each silent one ends on its own deadline, never before it,
// and the dripping one, which lasts longer than the timeout, is never cut off. The margin
// between drips and timeout is wide: a loaded machine may hold the server's thread.
TEST(TransferLoop, EachExchangeHasItsOwnIdleDeadline) {
  constexpr int kExchanges = 300, kTimeoutMs = 1000;
  const std::string body = "123456789abc";  // 12 drips: 1.8 s in all
  LoopbackServer server([&body](Connection& c) {
    const std::string request = c.ReadRequest();
    if (request.find(" /drip ") == std::string::npos) {
      c.WaitForRelease();  // silent until the test ends
      return;
    }
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n");
    for (char byte : body) {
      c.SleepMs(150);
      c.Send(std::string(1, byte));
    }
  });
  struct Exchange {
    HttpClient Client;
    Clock::time_point Start;
    long long TookMs = -1;
    bool Ok = false;
  };
  std::vector<std::unique_ptr<Exchange>> exchanges;
  for (int i = 0; i < kExchanges; ++i) exchanges.push_back(std::make_unique<Exchange>());
  TransferLoop loop;
  std::atomic<int> ended{0};
  std::promise<void> allEnded;
  loop.Post([&] {
    for (int i = 0; i < kExchanges; ++i) {
      Exchange& x = *exchanges[i];
      x.Client.SetTimeout(std::chrono::milliseconds(kTimeoutMs));
      x.Start = Clock::now();
      ASSERT_TRUE(x.Client.Begin("GET", server.Url(i == kExchanges / 2 ? "/drip" : "/silent")));
      loop.StartTransfer(x.Client, [&, i](bool ok) {
        exchanges[i]->Ok = ok;
        exchanges[i]->TookMs = MsSince(exchanges[i]->Start);
        if (++ended == kExchanges) allEnded.set_value();
      });
    }
  });
  ASSERT_EQ(allEnded.get_future().wait_for(kHangBound), std::future_status::ready) << ended << " ended";
  server.Release();
  for (int i = 0; i < kExchanges; ++i) {
    SCOPED_TRACE(i);
    Exchange& x = *exchanges[i];
    if (i == kExchanges / 2) {
      EXPECT_TRUE(x.Ok) << x.Client.LastErrorText();
      EXPECT_EQ(x.Client.ResultCode(), 200);
      EXPECT_EQ(x.Client.TakeDocument(), body);
      EXPECT_GE(x.TookMs, static_cast<long long>(body.size()) * 150);
    } else {
      EXPECT_FALSE(x.Ok);
      EXPECT_EQ(x.Client.LastErrorText(), "Connection timed out");
      EXPECT_GE(x.TookMs, kTimeoutMs) << "ended before its deadline";
      EXPECT_LT(x.TookMs, kTimeoutMs + 5000) << "its deadline was not kept";
    }
  }
}

// Answers that keep coming, each piece well inside the idle timeout, end at the total limit
// with its text, on a loop and on the caller's own (Send); answers inside the limit are
// untouched, and a silence still ends at the idle deadline when that comes first, or at
// the total one without an idle limit.
TEST(TransferLoop, EveryExchangeEndsWithinItsTotalLimit) {
  // Without the total limit the units would come for 15 s, then the answers end broken.
  constexpr int kIdleMs = 1000, kTotalMs = 2000, kGapMs = 150, kUnits = 100;
  const std::string tooLong = "Answer took too long (over 2 s in all)";
  struct Case {
    const char* Path;
    SendMethod Method;
    std::vector<std::string> Pieces;  // the first at once, then one every kGapMs
    bool Endless;                     // the last piece again and again, kUnits times
    std::string Error;                // "" when it succeeds, with status 200 and the body "abc"
    int IdleMs = kIdleMs;             // 0: none
  };
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
  const std::string interim = "HTTP/1.1 103 Early Hints\r\nLink: </s.css>\r\n\r\n";
  const std::vector<Case> cases = {
      {"/interim", SendMethod::Get, {interim}, true, tooLong},
      {"/interim-head", SendMethod::Head, {interim}, true, tooLong},
      {"/header-lines", SendMethod::Get, {ok, "X-Slow: 1\r\n"}, true, tooLong},
      {"/header-lines-head", SendMethod::Head, {ok, "X-Slow: 1\r\n"}, true, tooLong},
      {"/body-bytes", SendMethod::Get, {ok + "Content-Length: 100000\r\n\r\n", "b"}, true, tooLong},
      {"/body-chunks", SendMethod::Get, {chunked, "1\r\nx\r\n"}, true, tooLong},
      {"/trailer-lines", SendMethod::Get, {chunked + "3\r\nabc\r\n0\r\n", "X-Trailer: 1\r\n"}, true, tooLong},
      {"/dripped-inside",
       SendMethod::Get,
       {chunked, "1\r\na\r\n", "1\r\nb\r\n", "1\r\nc\r\n", "0\r\n\r\n"},
       false,
       ""},
      {"/at-once", SendMethod::Get, {ok + "Content-Length: 3\r\n\r\nabc"}, false, ""},
      {"/silent", SendMethod::Get, {}, false, "Connection timed out"},
      {"/silent-without-idle-limit", SendMethod::Get, {}, false, tooLong, 0},
  };
  LoopbackServer server([&cases](Connection& c) {
    const std::string request = c.ReadRequest();
    const std::size_t blank = request.find(' ');
    const std::string target = request.substr(blank + 1, request.find(' ', blank + 1) - blank - 1);
    for (const Case& x : cases) {
      if (target != x.Path) continue;
      const std::size_t pieces = x.Endless ? kUnits : x.Pieces.size();
      for (std::size_t i = 0; i < pieces; ++i) {
        if (i > 0) c.SleepMs(kGapMs);
        if (!c.Send(x.Pieces[std::min(i, x.Pieces.size() - 1)])) return;
      }
      if (x.Pieces.empty()) c.WaitForRelease();
      return;
    }
  });
  struct Exchange {
    HttpClient Client;
    SendRequest Request;
    Clock::time_point Start;
    std::promise<SendResult> Result;
    long long TookMs = -1;
  };
  // Each case twice: on the shared loop, then by Send on a thread of its own.
  std::vector<std::unique_ptr<Exchange>> exchanges;
  for (int k = 0; k < 2; ++k)
    for (const Case& c : cases) {
      auto x = std::make_unique<Exchange>();
      x->Request.Method = c.Method;
      x->Request.Url = server.Url(c.Path);
      x->Request.Timeout = std::chrono::milliseconds(c.IdleMs);
      x->Request.TotalLimit = std::chrono::milliseconds(kTotalMs);
      exchanges.push_back(std::move(x));
    }
  TransferLoop loop;
  loop.Post([&] {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      Exchange& x = *exchanges[i];
      x.Start = Clock::now();
      const LocalTimeStamp start = BeginSend(x.Request, x.Client);
      ASSERT_TRUE(x.Client.Begin(SendMethodName(x.Request.Method), x.Request.Url));
      loop.StartTransfer(x.Client, [&x, start](bool ok) {
        x.TookMs = MsSince(x.Start);
        x.Result.set_value(EndSend(x.Request, x.Client, ok, start));
      });
    }
  });
  struct Joined : std::vector<std::thread> {
    ~Joined() {
      for (std::thread& t : *this) t.join();
    }
  } senders;  // also when a check below fails
  for (std::size_t i = cases.size(); i < exchanges.size(); ++i)
    senders.emplace_back([&x = *exchanges[i]] {
      x.Start = Clock::now();
      SendResult result = Send(x.Request, x.Client);
      x.TookMs = MsSince(x.Start);
      x.Result.set_value(std::move(result));
    });
  for (std::size_t i = 0; i < exchanges.size(); ++i) {
    const Case& c = cases[i % cases.size()];
    SCOPED_TRACE(std::string(c.Path) + (i < cases.size() ? " on the loop" : " by Send"));
    std::future<SendResult> ended = exchanges[i]->Result.get_future();
    ASSERT_EQ(ended.wait_for(kHangBound), std::future_status::ready);
    const SendResult r = ended.get();
    if (c.Error.empty()) {
      EXPECT_TRUE(r.Outcome.Answered()) << r.Outcome.Text;
      EXPECT_EQ(r.Outcome.StatusCode, 200);
      EXPECT_EQ(r.ResponseBody, "abc");
      continue;
    }
    EXPECT_FALSE(r.Outcome.StatusCode);
    EXPECT_EQ(r.Outcome.Text, c.Error);
    EXPECT_EQ(r.Outcome.Kind, c.Error == tooLong ? OutcomeKind::TotalTimeExceeded : OutcomeKind::TimedOut);
    EXPECT_EQ(r.ResponseHeaders, "");
    const int limit = c.Error == tooLong ? kTotalMs : kIdleMs;
    EXPECT_GE(exchanges[i]->TookMs, limit) << "ended before its deadline";
    EXPECT_LT(exchanges[i]->TookMs, limit + 5000) << "its deadline was not kept";
  }
  server.Release();
}

// An abort ends a running exchange at once, its callback runs once, and an exchange or a
// timer that has ended or was cancelled is left alone.
TEST(TransferLoop, AbortAndCancelledTimers) {
  LoopbackServer server([](Connection& c) {
    if (!c.ReadRequest().empty()) c.WaitForRelease();
  });
  TransferLoop loop;
  HttpClient client;
  std::atomic<int> callbacks{0};
  std::promise<bool> result;
  TransferLoop::Id transfer = 0;
  loop.Post([&] {
    client.SetTimeout(std::chrono::milliseconds(0));  // no limit: only the abort can end it
    ASSERT_TRUE(client.Begin("HEAD", server.Url("/held")));
    transfer = loop.StartTransfer(client, [&](bool ok) {
      ++callbacks;
      result.set_value(ok);
    });
  });
  while (server.Requests().empty()) std::this_thread::yield();
  std::promise<std::vector<int>> timersRun;
  loop.Post([&] {
    loop.AbortTransfer(transfer, {OutcomeKind::Aborted, "Operation aborted"});
    loop.AbortTransfer(transfer, {OutcomeKind::Other, "again"});  // ended already
    auto order = std::make_shared<std::vector<int>>();
    const TransferLoop::Id cancelled =
        loop.AddTimer(std::chrono::milliseconds(1), [order] { order->push_back(1); });
    loop.AddTimer(std::chrono::milliseconds(30), [order, &timersRun] { timersRun.set_value(*order); });
    loop.AddTimer(std::chrono::milliseconds(2), [order] { order->push_back(2); });
    loop.CancelTimer(cancelled);
  });
  std::future<bool> ended = result.get_future();
  ASSERT_EQ(ended.wait_for(kHangBound), std::future_status::ready);
  EXPECT_FALSE(ended.get());
  EXPECT_EQ(client.LastErrorText(), "Operation aborted");
  EXPECT_EQ(client.LastError().Kind, OutcomeKind::Aborted);
  std::future<std::vector<int>> order = timersRun.get_future();
  ASSERT_EQ(order.wait_for(kHangBound), std::future_status::ready);
  EXPECT_EQ(order.get(), std::vector<int>{2});
  EXPECT_EQ(callbacks, 1);
  server.Release();
}

// Every exchange cancels its idle timer when it ends, so cancelled timers pile up by the
// thousand: those still set fire once each in the order of their deadlines, and no
// cancelled one fires.
TEST(TransferLoop, TimersOutliveThousandsOfCancelledOnes) {
  static constexpr int kKept = 20, kCancelledBetween = 500;
  TransferLoop loop;
  std::promise<std::vector<int>> fired;
  loop.Post([&] {
    auto order = std::make_shared<std::vector<int>>();
    for (int k = 0; k < kKept; ++k) {
      // Later and longer than the one before: the deadlines rise whatever the clock does.
      loop.AddTimer(std::chrono::milliseconds(5 * (k + 1)), [order, k, &fired] {
        order->push_back(k);
        if (k == kKept - 1) fired.set_value(*order);
      });
      for (int i = 0; i < kCancelledBetween; ++i)
        loop.CancelTimer(loop.AddTimer(std::chrono::milliseconds(1 + (i * 7919) % 60000),
                                       [order] { order->push_back(-1); }));
    }
  });
  std::future<std::vector<int>> order = fired.get_future();
  ASSERT_EQ(order.wait_for(kHangBound), std::future_status::ready);
  std::vector<int> expected(kKept);
  for (int k = 0; k < kKept; ++k) expected[k] = k;
  EXPECT_EQ(order.get(), expected);
}

// Hundreds of TLS handshakes on one loop: a stop posted while they run ends every one of
// them, and an idle deadline beside them still fires, not before it is due.
TEST(TransferLoop, DeadlinesAndStopsAmidTlsHandshakes) {
  if (!TlsAvailable()) GTEST_SKIP() << "no TLS in this libcurl";
  constexpr int kHandshakes = 300, kTimeoutMs = 500;
  test::TestAuthority authority;
  ::setenv("SSL_CERT_FILE", authority.AuthorityFile().c_str(), 1);
  ReloadTrustStore();
  LoopbackServer tls(
      [](Connection& c) {
        if (!c.ReadRequest().empty()) c.WaitForRelease();
      },
      authority);
  LoopbackServer silent([](Connection& c) { c.WaitForRelease(); });
  std::vector<std::unique_ptr<HttpClient>> clients;
  for (int i = 0; i < kHandshakes + 1; ++i) clients.push_back(std::make_unique<HttpClient>());
  TransferLoop loop;
  std::vector<TransferLoop::Id> ids(kHandshakes);
  std::atomic<int> aborted{0}, ended{0};
  std::promise<void> allEnded;
  std::promise<long long> timedOutAfter;
  const Clock::time_point start = Clock::now();
  loop.Post([&] {
    HttpClient& idle = *clients.back();
    idle.SetTimeout(std::chrono::milliseconds(kTimeoutMs));
    ASSERT_TRUE(idle.Begin("HEAD", silent.Url("/")));
    loop.StartTransfer(idle, [&](bool) { timedOutAfter.set_value(MsSince(start)); });
    for (int i = 0; i < kHandshakes; ++i) {
      clients[i]->SetTimeout(std::chrono::milliseconds(0));  // only the stop ends them
      ASSERT_TRUE(clients[i]->Begin("HEAD", tls.Url("/")));
      ids[i] = loop.StartTransfer(*clients[i], [&, i](bool ok) {
        if (!ok && clients[i]->LastErrorText() == "Operation aborted") ++aborted;
        if (++ended == kHandshakes) allEnded.set_value();
      });
    }
  });
  // The stop comes while the connections and handshakes are under way.
  loop.Post([&] {
    for (const TransferLoop::Id id : ids) loop.AbortTransfer(id, {OutcomeKind::Aborted, "Operation aborted"});
  });
  ASSERT_EQ(allEnded.get_future().wait_for(kHangBound), std::future_status::ready) << ended << " ended";
  EXPECT_EQ(aborted, kHandshakes);
  std::future<long long> deadline = timedOutAfter.get_future();
  ASSERT_EQ(deadline.wait_for(kHangBound), std::future_status::ready);
  const long long tookMs = deadline.get();
  EXPECT_GE(tookMs, kTimeoutMs);
  EXPECT_LT(tookMs, kTimeoutMs + 5000) << "the deadline waited for the handshakes";
  EXPECT_EQ(clients.back()->LastErrorText(), "Connection timed out");
  tls.Release();
  silent.Release();
  ::unsetenv("SSL_CERT_FILE");
  ReloadTrustStore();
}

// The process's socket connected to 127.0.0.1:`port` (the client's end), -1 when none.
int SocketConnectedTo(std::uint16_t port) {
  int found = -1;
  DIR* fds = ::opendir("/proc/self/fd");
  if (!fds) return -1;
  while (const dirent* entry = ::readdir(fds)) {
    const int fd = std::atoi(entry->d_name);
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (entry->d_name[0] != '.' && ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
        peer.sin_family == AF_INET && ntohs(peer.sin_port) == port) {
      // The server's own end has the client's port as its peer, never the listening one.
      found = fd;
      break;
    }
  }
  ::closedir(fds);
  return found;
}

// A TLS server's handshake driven by hand over a plain connection, so that a test decides
// when its first flight goes out and sees every byte the client sends after it.
class HandDrivenTlsServer {
 public:
  explicit HandDrivenTlsServer(const test::TestAuthority& authority)
      : context_(SSL_CTX_new(TLS_server_method()), &SSL_CTX_free) {
    if (!context_ ||
        SSL_CTX_use_certificate_file(context_.get(), authority.ServerCertificateFile().c_str(),
                                     SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(context_.get(), authority.ServerKeyFile().c_str(), SSL_FILETYPE_PEM) != 1)
      throw std::runtime_error("no TLS server context");
  }
  // Reads the client's hello; its answer (the server's whole first flight) comes back.
  std::string ReadHello(Connection& c) {
    tls_.reset(SSL_new(context_.get()));
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    SSL_set_bio(tls_.get(), in, out);
    SSL_set_accept_state(tls_.get());
    for (int tries = 0; tries < 1000 && BIO_ctrl_pending(out) == 0; ++tries) {
      const std::string bytes = c.ReadSome(20);
      BIO_write(in, bytes.data(), static_cast<int>(bytes.size()));
      SSL_do_handshake(tls_.get());
      ERR_clear_error();
    }
    std::string flight(BIO_ctrl_pending(out), '\0');
    BIO_read(out, flight.data(), static_cast<int>(flight.size()));
    return flight;
  }

 private:
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context_;
  std::unique_ptr<SSL, decltype(&SSL_free)> tls_{nullptr, &SSL_free};
};

// An exchange given up in its TLS handshake (a stop, an idle timeout) sends nothing more:
// the server's flight that has come meanwhile is not answered, no closing alert goes out.
// Carrying such handshakes on as their connections close cost a stop with 2,000 of them
// in flight seconds of CPU.
TEST(TransferLoop, AnExchangeGivenUpInItsHandshakeSendsNothingMore) {
  if (!TlsAvailable()) GTEST_SKIP() << "no TLS in this libcurl";
  test::TestAuthority authority;
  ::setenv("SSL_CERT_FILE", authority.AuthorityFile().c_str(), 1);
  ReloadTrustStore();
  HandDrivenTlsServer handshake(authority);
  std::promise<void> helloRead, flightSent;
  std::promise<std::string> afterFlight;
  LoopbackServer server([&](Connection& c) {
    const std::string flight = handshake.ReadHello(c);
    helloRead.set_value();
    c.WaitForRelease();
    c.Send(flight);
    flightSent.set_value();
    afterFlight.set_value(c.ReadSome(60'000));  // up to the client's close
  });
  TransferLoop loop;
  HttpClient client;
  std::promise<bool> ended;
  TransferLoop::Id transfer = 0;
  loop.Post([&] {
    client.SetTimeout(std::chrono::milliseconds(0));
    ASSERT_TRUE(client.Begin("HEAD", "https://127.0.0.1:" + std::to_string(server.Port()) + "/"));
    transfer = loop.StartTransfer(client, [&](bool ok) { ended.set_value(ok); });
  });
  ASSERT_EQ(helloRead.get_future().wait_for(kHangBound), std::future_status::ready);
  // The loop is held while the flight comes in, then gives the exchange up unread.
  loop.Post([&] {
    server.Release();
    if (flightSent.get_future().wait_for(kHangBound) != std::future_status::ready) return;
    pollfd arrived{SocketConnectedTo(server.Port()), POLLIN, 0};
    ASSERT_GE(arrived.fd, 0);
    ASSERT_EQ(::poll(&arrived, 1, 60'000), 1);
    loop.AbortTransfer(transfer, {OutcomeKind::Aborted, "Operation aborted"});
  });
  std::future<bool> result = ended.get_future();
  ASSERT_EQ(result.wait_for(kHangBound), std::future_status::ready);
  EXPECT_FALSE(result.get());
  EXPECT_EQ(client.LastErrorText(), "Operation aborted");
  std::future<std::string> sent = afterFlight.get_future();
  ASSERT_EQ(sent.wait_for(kHangBound), std::future_status::ready);
  EXPECT_EQ(sent.get().size(), 0u) << "the client answered the flight or closed with an alert";
  ::unsetenv("SSL_CERT_FILE");
  ReloadTrustStore();
}

}  // namespace
}  // namespace qm
