#pragma once
// "-bench_run", for bench/run only: shows the main window, starts a run as F2 does, and
// when the run has ended prints one line of figures on standard output
//   urls=.. seconds=.. ups=.. cpu_s=.. rss_mb=..
// and the log on standard error, then quits without writing the profile. Failures are
// printed on standard error instead of a box nobody is there to close.
#include <string>
#include <vector>

namespace qm {

class Program;

bool BenchRunRequested(const std::vector<std::string>& arguments /* argv[0..n] */);

// Runs the event loop until the run has ended; returns the program's exit code.
int BenchRun(Program& program);

}  // namespace qm
