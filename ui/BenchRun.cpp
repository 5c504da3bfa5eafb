#include "ui/BenchRun.h"

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>
#include <chrono>
#include <cstdio>

#include "common/ProcessFigures.h"
#include "ui/Program.h"

namespace qm {

namespace {

void PrintError(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
}

}  // namespace

bool BenchRunRequested(const std::vector<std::string>& arguments) {
  for (size_t i = 1; i < arguments.size(); ++i)
    if (arguments[i] == "-bench_run") return true;
  return false;
}

int BenchRun(Program& program) {
  program.ErrorReporter = PrintError;
  program.View.ShowFailure = PrintError;
  program.fMain.show();
  double cpu0 = 0;
  std::chrono::steady_clock::time_point t0;
  QObject::connect(&program.View, &QtRunView::Ended, &program.fMain, [&program, &cpu0, &t0] {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = CpuSeconds() - cpu0;
    const auto urls = static_cast<long long>(program.View.DoneCount());
    std::fprintf(stderr, "%s\n", program.fMain.mLog->toPlainText().toStdString().c_str());
    std::printf("urls=%lld seconds=%.3f ups=%.1f cpu_s=%.3f rss_mb=%.1f\n", urls, seconds,
                seconds > 0 ? static_cast<double>(urls) / seconds : 0.0, cpu, PeakRssMb());
    std::fflush(stdout);
    // No close: the profile stays as it was. A worker's failure has asked for code 1.
    if (program.Controller.LastRunEnd().Kind != RunEndKind::WorkerFailed) QCoreApplication::exit(0);
  });
  QTimer::singleShot(0, &program.fMain, [&program, &cpu0, &t0] {
    cpu0 = CpuSeconds();
    t0 = std::chrono::steady_clock::now();
    program.fMain.miStartProcessLinksList->trigger();  // the run goes on in the event loop
  });
  return QApplication::exec();
}

}  // namespace qm
