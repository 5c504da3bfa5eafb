// A worker that fails, or a thread the platform refuses, ends the run with its message.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/RunController.h"
#include "http/HttpLayer.h"
#include "http/TransportErrors.h"
#include "tests/engine/RunFixture.h"
#include "tests/support/LoopbackServer.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// A worker's failure ends the run: the workers that had ended by then are recorded, the
// busy ones aborted and not recorded, and the run ends once, as failed with the worker's
// message, with neither that message nor the stop line in the log (the program that ran
// it ends with the message). Made certain by one transfer loop: it runs the failing
// worker and two that end at once (their URLs are too long to send) in the order they
// were started, and a held link started after them on that loop shows that all three
// have ended.
TEST_F(RunControllerTest, WorkerFailureRecordsTheOutcomesThatHadEndedAndEndsTheRun) {
  // Slot k runs on loop k % loops, as the controller shares them out.
  const std::size_t loops = RunController::TransferLoopCount(100);
  const std::size_t slots = 3 * loops + 1;  // slots 0, L, 2L and 3L share the first loop
  const fs::path dumps = dir_.Path() / "dumps";
  fs::create_directories(dumps / "1.txt");  // row 1's request dump fails its worker
  settings_.Values[8] = (dumps / "%2:s.txt").string();
  settings_.Values[11] = "1";
  SetThreads(static_cast<int>(slots));
  test::LoopbackServer server([](test::Connection& c) {
    if (!c.ReadRequest().empty()) c.WaitForRelease();
  });
  const std::string tooLong = server.Url("/") + std::string(kMaxRequestBytes, 'x');
  std::string list;
  for (std::size_t slot = 0; slot < slots; ++slot)
    list +=
        (slot == loops || slot == 2 * loops ? tooLong : server.Url("/held/" + std::to_string(slot))) + "\n";
  WriteList(list + server.Url("/never") + "\n");
  const std::size_t held = slots - 3;
  int pumps = 0;
  view_.OnPump = [&] {
    // Once the first filling (a step for each line) has started every worker.
    if (++pumps == static_cast<int>(slots) + 1)
      while (server.Requests().size() < held) std::this_thread::yield();
  };

  const RunEnd end = RunToEnd(controller_, view_, settings_);
  server.Release();

  EXPECT_EQ(end.Kind, RunEndKind::WorkerFailed);
  EXPECT_EQ(end.Message.rfind("FileError with message", 0), 0u) << end.Message;
  EXPECT_EQ(view_.Ends, 1);
  const auto files = ResultFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.begin()->first, "urls-error.txt");
  EXPECT_EQ(files.begin()->second.size(), 2u);
  EXPECT_EQ(end.RecordedCount(), 2u);
  EXPECT_EQ(server.Requests().size(), held) << "a link was started after the failure";
  EXPECT_EQ(LogMessages(), std::vector<std::string>{"Start Processing Links"});
  EXPECT_EQ(view_.DoneCount(), static_cast<std::uint64_t>(slots)) << "the aborted workers are counted too";
  ExpectIdleAfterRun(static_cast<int>(slots));
}

// A worker's failure ends the program with exit code 1 while the other workers were deep
// inside the TLS library: the run has ended with their loops joined, so the program ends
// as any other, exit handlers and static destructors included.
TEST_F(RunControllerDeathTest, WorkerFailureLetsTheProgramExitWithTlsExchangesInFlight) {
  if (!TlsAvailable()) GTEST_SKIP() << "no TLS in the HTTP library";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SetThreads(16);
  const fs::path dumps = dir_.Path() / "dumps";
  fs::create_directories(dumps / "10.txt");
  settings_.Values[8] = (dumps / "%2:s.txt").string();
  settings_.Values[11] = "1";
  for (int run = 0; run < 8; ++run)  // an exit with workers in flight crashed about one time in three
    EXPECT_EXIT(
        {
          RunEndKind kind;
          {
            // Every TLS handshake meets a plain-text answer and fails at once, so new ones
            // start all the time; row 10's request dump path is a folder, which fails its
            // worker. The server's own threads end before the exit, the run's have.
            test::LoopbackServer server([](test::Connection& c) {
              c.Send("HTTP/1.1 200 OK\r\n\r\n");
              c.Close();
            });
            std::string list;
            for (int i = 0; i < 100; ++i)
              list += "https://127.0.0.1:" + std::to_string(server.Port()) + "/\n";
            WriteList(list);
            const RunEnd& end = RunToEnd(controller_, view_, settings_);
            kind = end.Kind;
            std::fputs(end.Message.c_str(), stderr);
          }
          std::exit(kind == RunEndKind::WorkerFailed ? 1 : 3);
        },
        ::testing::ExitedWithCode(1), "FileError with message");
}

// A thread the platform refuses (here: no address space left for a transfer loop's stack)
// ends the run with the failure's message, and no URL is recorded.
TEST_F(RunControllerDeathTest, RefusedThreadEndsTheRunWithItsMessage) {
  if (kSanitized) GTEST_SKIP() << "address-space limits do not work under sanitizers";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Connections wait in the backlog of a port nobody accepts on: every worker stays
        // busy, and no server thread competes for the address space.
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), length) != 0 ||
            ::listen(listener, 1024) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
          EndChild("cannot listen\n");
        std::string list;
        for (int i = 0; i < 200; ++i)
          list += "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/" + std::to_string(i) + "\n";
        WriteList(list);
        SetThreads(200);
        LimitAddressSpace(std::size_t{4} << 20);  // less than one thread stack of 8 MB
        RunToEnd(controller_, view_, settings_);
        const std::vector<std::string> log = LogMessages();
        std::string problems;
        if (log.size() != 3 || log.front() != "Start Processing Links" ||
            log.back() != "Stop Processing Links" || log[1].empty())
          problems += "log:\n" + Joined(log);
        if (!ResultFiles().empty()) problems += "a busy URL was recorded\n";
        EndChild(problems);
      },
      ::testing::ExitedWithCode(0), "");
}

// A template that cannot be applied fails the first worker: the run ends with its message.
TEST_F(RunControllerTest, BadDumpTemplateEndsTheRunAsAWorkerFailure) {
  WriteList("http://127.0.0.1:" + std::to_string(test::RefusedPort()) + "/\n");
  SetThreads(1);
  settings_.Values[8] = "%8:s.txt";
  const RunEnd end = RunToEnd(controller_, view_, settings_);
  EXPECT_EQ(end.Kind, RunEndKind::WorkerFailed);
  EXPECT_EQ(end.Message.rfind("FormatError with message", 0), 0u) << end.Message;
  EXPECT_TRUE(ResultFiles().empty());
  EXPECT_EQ(LogMessages(), std::vector<std::string>{"Start Processing Links"});
  ExpectIdleAfterRun(1);
}

}  // namespace
}  // namespace qm
