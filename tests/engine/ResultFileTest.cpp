// Result files that cannot be written or taken, and lines that a full disk cuts short.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "engine/RunController.h"
#include "tests/engine/RunFixture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestFiles.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

TEST_F(RunControllerTest, UnwritableResultFileEndsTheRunAndKeepsWrittenLines) {
  test::LoopbackServer server([](test::Connection& c) { AnswerByPath(c); });
  fs::create_directory(dir_ / "urls-404.txt");  // a folder where the result file would go
  WriteList(server.Url("/200/a") + "\n" + server.Url("/200/b") + "\n" + server.Url("/404/c") + "\n" +
            server.Url("/200/d") + "\n" + server.Url("/200/e") + "\n");
  SetThreads(1);

  const RunEnd end = RunToEnd(controller_, view_, settings_);

  const std::vector<std::string> log = LogMessages();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "Start Processing Links");
  EXPECT_NE(log[1].find(dir_ / "urls-404.txt"), std::string::npos) << log[1];
  EXPECT_EQ(end.Kind, RunEndKind::Failed);
  EXPECT_EQ(end.Message, log[1]);
  ASSERT_EQ(end.Outcomes.size(), 1u);
  EXPECT_EQ(end.Outcomes[0].Count, 2u);  // what was recorded before the failure
  EXPECT_EQ(log[2], "Stop Processing Links");
  EXPECT_EQ(ResultFiles()["urls-200.txt"],
            (std::vector<std::string>{server.Url("/200/a"), server.Url("/200/b")}));
  ExpectIdleAfterRun(1);
}

// Another user's link where a result file goes is refused before any link is checked, so a
// run never sends its results (or the URLs) to a file of that user's choice; so is a FIFO,
// whose open would hold the run (and every stop) until a reader comes.
TEST_F(RunControllerTest, ResultFileThatCannotBeTakenEndsTheRunBeforeItStarts) {
  test::LoopbackServer server([](test::Connection& c) { AnswerByPath(c); });
  test::TempDir elsewhere;
  const std::string file = dir_ / "urls-404.txt";
  struct Case {
    const char* What;
    std::function<bool()> Make;  // false: cannot be made here
    std::string Reason;
  } cases[] = {
      {"another user's link",
       [&] {
         fs::create_symlink(elsewhere / "target.txt", file);
         return ::lchown(file.c_str(), 65534, 65534) == 0;  // only root can give a link away
       },
       "open file \"" + file + "\": a symbolic link of another user, not followed"},
      {"a FIFO", [&] { return ::mkfifo(file.c_str(), 0600) == 0; },
       "write file \"" + file + "\": not a regular file"},
  };
  WriteList(server.Url("/200/a") + "\n" + server.Url("/404/b") + "\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    view_.Log.clear();
    fs::remove(file);
    if (!c.Make()) {
      std::cout << "skipped: " << c.What << " cannot be made by this user\n";
      continue;
    }

    RunToEnd(controller_, view_, settings_);

    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Start Processing Links", "Unable to " + c.Reason,
                                                       "Stop Processing Links"}));
    EXPECT_TRUE(server.Requests().empty());
  }
  EXPECT_FALSE(fs::exists(elsewhere / "target.txt"));
}

// A FIFO put in place of a result file during the run fails that write at once, as any
// result file that cannot be written, and the lines written before stay.
TEST_F(RunControllerTest, ResultFileBecomingAFifoEndsTheRunWithoutWaiting) {
  test::LoopbackServer server([](test::Connection& c) {
    const std::string request = c.ReadRequest();
    if (request.empty() || (request.find(" /held") != std::string::npos && !c.WaitForRelease())) return;
    c.Send("HTTP/1.1 200 X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    c.Close();
  });
  WriteList(server.Url("/a") + "\n" + server.Url("/held/b") + "\n");
  SetThreads(1);
  const std::string file = dir_ / "urls-200.txt";
  bool replaced = false;
  view_.OnPump = [&] {
    if (replaced || server.Requests().size() < 2) return;
    replaced = true;
    fs::rename(file, dir_ / "urls-200.kept");
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    server.Release();
  };

  const RunEnd end = RunToEnd(controller_, view_, settings_);
  view_.OnPump = nullptr;

  EXPECT_EQ(end.Kind, RunEndKind::Failed);
  EXPECT_EQ(LogMessages(),
            (std::vector<std::string>{"Start Processing Links",
                                      "Unable to write file \"" + file + "\": not a regular file",
                                      "Stop Processing Links"}));
  EXPECT_EQ(test::ReadBytes(dir_ / "urls-200.kept"), server.Url("/a") + "\r\n");
}

// A line the disk takes only in part is taken back, so the next run's first URL cannot
// merge with it, and the run ends with the write error. Here the file size limit stands
// in for the full disk.
TEST_F(RunControllerDeathTest, LineCutShortByTheFileSizeLimitIsTakenBack) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WriteList("http://127.0.0.1:" + std::to_string(test::RefusedPort()) + "/a-link-longer-than-ten-bytes\n");
  SetThreads(1);
  const std::string result = dir_ / "urls-error.txt";
  const std::string before = "http://earlier.invalid/run\r\n";
  test::WriteBytes(result, before);
  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
        rlimit lim{};
        ::getrlimit(RLIMIT_FSIZE, &lim);
        lim.rlim_cur = before.size() + 10;
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) EndChild("cannot limit the file size\n");
        EndChild(AppendOntoAFullDisk(result, before));
      },
      ::testing::ExitedWithCode(0), "");
}

// The same on a real full disk: a small tmpfs, mounted in a mount namespace of the test's
// own child process.
TEST_F(RunControllerDeathTest, LineCutShortByAFullDiskIsTakenBack) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "mounting a small tmpfs needs root; the file size limit test stands in";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr int kCannotMount = 77;
  const fs::path disk = dir_.Path() / "disk";
  fs::create_directory(disk);
  bool cannotMount = false;
  EXPECT_EXIT(
      {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
          std::_Exit(kCannotMount);
        settings_.Values[2] = (disk / "urls.txt").string();
        test::WriteBytes(disk / "urls.txt", "http://127.0.0.1:" + std::to_string(test::RefusedPort()) +
                                                "/a-link-longer-than-ten-bytes\n");
        SetThreads(1);
        // The result file's last page has room for 10 more bytes; then the disk is filled.
        const std::string result = (disk / "urls-error.txt").string();
        const std::string before = std::string(4096 - 10 - 2, 'x') + "\r\n";
        test::WriteBytes(result, before);
        const int filler = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
        const std::string block(4096, 'f');
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        ::close(filler);
        EndChild(AppendOntoAFullDisk(result, before));
      },
      [&](int status) {
        cannotMount = WIFEXITED(status) && WEXITSTATUS(status) == kCannotMount;
        return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || cannotMount);
      },
      "");
  if (cannotMount) GTEST_SKIP() << "no right to mount a tmpfs here; the file size limit test stands in";
}

}  // namespace
}  // namespace qm
