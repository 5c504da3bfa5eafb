// Runs the real engine headless over one URL list and prints what it measured:
//   qm_bench_engine LIST THREADS [TIMEOUT_MS]   ->  key=value figures on one line
//   qm_bench_engine --free-port                 ->  a free 127.0.0.1 port
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/ApplicationTitle.h"
#include "common/ProcessFigures.h"
#include "engine/HeadlessRunView.h"
#include "engine/OutputFiles.h"
#include "engine/RunController.h"
#include "http/HttpLayer.h"
#include "settings/MessageTexts.h"
#include "settings/ParameterTable.h"

namespace {

using Clock = std::chrono::steady_clock;

int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return -1;
  close(fd);
  return ntohs(addr.sin_port);
}

// Measures CPU use over the stretch in which every slot waits: from the moment the
// busy gauge first reaches its maximum to the first worker's end. Also notes the most
// slots busy at once, which says whether a large N was reached at all.
class BenchView : public qm::HeadlessRunView {
 public:
  BenchView()
      : HeadlessRunView([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }) {}
  void SetBusyPosition(int position) override {
    HeadlessRunView::SetBusyPosition(position);
    if (position > BusyMax) BusyMax = position;
    if (!WaitStarted && BusyMaximum() > 0 && BusyPosition() == BusyMaximum()) {
      WaitStarted = true;
      WaitStartCpu = qm::CpuSeconds();
      WaitStartWall = Clock::now();
    }
  }
  void SetDoneCountText(const std::string& text) override {
    HeadlessRunView::SetDoneCountText(text);
    if (WaitStarted && !WaitEnded && text != "0") {
      WaitEnded = true;
      WaitCpu = qm::CpuSeconds() - WaitStartCpu;
      WaitWall = std::chrono::duration<double>(Clock::now() - WaitStartWall).count();
    }
  }
  int BusyMax = 0;
  bool WaitStarted = false, WaitEnded = false;
  double WaitStartCpu = 0, WaitCpu = 0, WaitWall = 0;
  Clock::time_point WaitStartWall;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--free-port") {
    std::printf("%d\n", FreePort());
    return 0;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s LIST THREADS [TIMEOUT_MS] | --free-port\n", argv[0]);
    return 2;
  }
  qm::InitHttpLayer();

  qm::MemoryGrid grid;
  qm::ParameterTable table(grid);
  table.FillParameterRows(qm::DefaultParameterValues());
  table.SetParamValue(2, argv[1]);
  table.SetParamValue(4, argv[2]);
  table.SetParamValue(3, argc > 3 ? argv[3] : "5000");
  table.SetParamValue(5, "HEAD");
  qm::MessageTexts texts;
  texts.mCurrentLocalization = qm::DefaultEnglishLocalization();
  BenchView view;
  qm::RunController controller(table, texts, view, qm::kApplicationTitle);

  const double cpu0 = qm::CpuSeconds();
  const Clock::time_point t0 = Clock::now();
  controller.ProcessLinksList();
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu = qm::CpuSeconds() - cpu0;
  const long long urls = std::atoll(view.DoneCountText().c_str());

  std::printf("urls=%lld seconds=%.3f ups=%.1f cpu_s=%.3f rss_mb=%.1f busy_max=%d", urls, seconds,
              seconds > 0 ? static_cast<double>(urls) / seconds : 0.0, cpu, qm::PeakRssMb(), view.BusyMax);
  if (view.WaitEnded && view.WaitWall >= 0.1)  // only a real wait says anything
    std::printf(" wait_s=%.3f wait_cpu_s=%.4f wait_cpu_percent=%.2f", view.WaitWall, view.WaitCpu,
                view.WaitWall > 0 ? 100.0 * view.WaitCpu / view.WaitWall : 0.0);
  std::printf("\n");
  return 0;
}
