#include <QPlainTextEdit>
#include <algorithm>

#include "tests/support/LoopbackServer.h"
#include "tests/ui/UiTest.h"
#include "ui/BenchRun.h"

namespace qm::test {
namespace {

// bench/run times the window with -bench_run: the run F2 starts, its figures on
// standard output once it has ended, and the profile left as it was.
TEST_F(UiTest, BenchRunPrintsTheRunsFiguresAndLeavesTheProfile) {
  LoopbackServer server([](Connection& c) {
    if (c.ReadRequest().empty()) return;
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    c.Close();
  });
  WriteBytes(Path("links.txt"),
             server.Url("/a") + "\r\n" + server.Url("/b") + "\r\n" + server.Url("/c") + "\r\n");
  WriteProfile("bench.ini", {{2, Path("links.txt")}, {4, "2"}});
  const std::string profile = ReadBytes(Path("bench.ini"));
  Program& p = Start({"-profile=bench.ini", "-bench_run"});

  testing::internal::CaptureStdout();
  const int code = BenchRun(p);
  const std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(code, 0);
  EXPECT_FALSE(p.Controller.ProcessingActive);
  EXPECT_EQ(out.rfind("urls=3 seconds=", 0), 0u) << out;
  EXPECT_NE(out.find(" ups="), std::string::npos) << out;
  EXPECT_NE(out.find(" cpu_s="), std::string::npos) << out;
  const std::string ok = ReadBytes(Path("links-200.txt"));
  EXPECT_EQ(std::count(ok.begin(), ok.end(), '\n'), 3) << ok;
  EXPECT_NE(p.fMain.mLog->toPlainText().toStdString().find(p.Texts.MessageText(7)), std::string::npos);
  EXPECT_EQ(ReadBytes(Path("bench.ini")), profile);
  EXPECT_FALSE(p.fMain.Closed());
}

}  // namespace
}  // namespace qm::test
