#pragma once
// What this process has used so far, for the figures the benchmark runs print.

namespace qm {

// User plus system CPU time of the whole process (every thread), in seconds.
double CpuSeconds();

// Peak resident memory of the process, in MiB.
double PeakRssMb();

}  // namespace qm
