// Runs the real engine headless over one URL list and prints what it measured:
//   qm_bench_engine LIST THREADS [TIMEOUT_MS]   ->  key=value figures on one line
//   qm_bench_engine --free-port                 ->  a free 127.0.0.1 port
// From the environment:
//   QM_BENCH_SAMPLE=1               sample the threads and descriptors every 2 ms and print
//                                   the most held at once (threads_max, fds_max; the sampler
//                                   not counted; it costs CPU, so only where it is wanted)
//   QM_BENCH_NAME_SERVERS=IP:PORT   look names up there instead of the system's servers
//   QM_BENCH_STOP_AFTER_MS=MS       stop the run (as F2) after MS; stop_ms= says how long
//                                   the stop took to end the run
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "common/ApplicationTitle.h"
#include "common/ProcessFigures.h"
#include "engine/HeadlessRunView.h"
#include "engine/OutputFiles.h"
#include "engine/RunController.h"
#include "http/HttpLayer.h"
#include "http/NameLookup.h"
#include "settings/MessageTexts.h"
#include "settings/Settings.h"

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
  void SetDoneCount(std::uint64_t count) override {
    HeadlessRunView::SetDoneCount(count);
    if (WaitStarted && !WaitEnded && count != 0) {
      WaitEnded = true;
      WaitCpu = qm::CpuSeconds() - WaitStartCpu;
      WaitWall = std::chrono::duration<double>(Clock::now() - WaitStartWall).count();
    }
  }
  void WaitForWake() override {
    HeadlessRunView::WaitForWake();
    if (StopAfterMs > 0 && StopAt == Clock::time_point{} &&
        Clock::now() - Started >= std::chrono::milliseconds(StopAfterMs)) {
      StopAt = Clock::now();
      Controller->RequestStop();  // as F2 during a run
    }
  }
  int BusyMax = 0;
  qm::RunController* Controller = nullptr;
  int StopAfterMs = 0;
  Clock::time_point Started, StopAt;
  bool WaitStarted = false, WaitEnded = false;
  double WaitStartCpu = 0, WaitCpu = 0, WaitWall = 0;
  Clock::time_point WaitStartWall;
};

int CountEntries(const char* folder) {
  std::error_code ec;
  int count = 0;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++count;
  return count;
}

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

  qm::Settings settings;
  settings.Set(qm::ParameterRow::ListFile, argv[1]);
  settings.Set(qm::ParameterRow::Slots, argv[2]);
  settings.Set(qm::ParameterRow::Timeout, argc > 3 ? argv[3] : "5000");
  settings.Set(qm::ParameterRow::Method, "HEAD");
  qm::MessageTexts texts;
  texts.mCurrentLocalization = qm::DefaultEnglishLocalization();
  BenchView view;
  qm::RunController controller(texts, view, qm::kApplicationTitle);
  if (const char* servers = std::getenv("QM_BENCH_NAME_SERVERS")) qm::SetNameServers(servers);
  view.Controller = &controller;
  if (const char* stopAfter = std::getenv("QM_BENCH_STOP_AFTER_MS")) view.StopAfterMs = std::atoi(stopAfter);

  const bool sample = std::getenv("QM_BENCH_SAMPLE") != nullptr;
  std::atomic<bool> sampling{sample};
  std::atomic<int> threadsMax{0}, fdsMax{0};
  std::thread sampler([&] {
    while (sampling.load()) {
      threadsMax = std::max(threadsMax.load(), CountEntries("/proc/self/task") - 1);
      fdsMax = std::max(fdsMax.load(), CountEntries("/proc/self/fd") - 1);  // the listing's own
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const double cpu0 = qm::CpuSeconds();
  const Clock::time_point t0 = Clock::now();
  view.Started = t0;
  qm::RunToEnd(controller, view, settings);
  const Clock::time_point t1 = Clock::now();
  sampling = false;
  sampler.join();
  const double seconds = std::chrono::duration<double>(t1 - t0).count();
  const double cpu = qm::CpuSeconds() - cpu0;
  const auto urls = static_cast<long long>(view.DoneCount());

  std::printf("urls=%lld seconds=%.3f ups=%.1f cpu_s=%.3f rss_mb=%.1f busy_max=%d", urls, seconds,
              seconds > 0 ? static_cast<double>(urls) / seconds : 0.0, cpu, qm::PeakRssMb(), view.BusyMax);
  if (sample) std::printf(" threads_max=%d fds_max=%d", threadsMax.load(), fdsMax.load());
  if (view.StopAt != Clock::time_point{})
    std::printf(" stop_ms=%.1f", std::chrono::duration<double, std::milli>(t1 - view.StopAt).count());
  if (view.WaitEnded && view.WaitWall >= 0.1)  // only a real wait says anything
    std::printf(" wait_s=%.3f wait_cpu_s=%.4f wait_cpu_percent=%.2f", view.WaitWall, view.WaitCpu,
                view.WaitWall > 0 ? 100.0 * view.WaitCpu / view.WaitWall : 0.0);
  std::printf("\n");
  return 0;
}
