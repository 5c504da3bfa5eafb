/*
 * Reads CPU time and peak memory afresh from getrusage on each call.
 */
#include "common/ProcessFigures.h"

#include <sys/resource.h>

namespace qm {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Microseconds are summed before scaling: 1.6 s user and 0.7 s system give 1 + 1.3.
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

}  // namespace qm
