#pragma once
// One batch run: the window's start-up on the command line and profile, then one run as
// F2 starts it, then the summary and the exit code for scripts.
#include <string>
#include <vector>

#include "engine/RunEnd.h"

namespace qm {

class StopSignals;
class AcceptedStatuses;

inline constexpr int kExitClean = 0;        // no 4xx, 5xx or "error" outcome
inline constexpr int kExitRunFailed = 1;    // the run itself failed, or the command line
inline constexpr int kExitFailedLinks = 2;  // some outcome was 4xx, 5xx or "error"
inline constexpr int kExitStoppedBySignal = 130;

// The exit code of a run that ended so; the log lines it wrote never change it. With
// `accept`, only its statuses count as fine.
int ExitCode(const RunEnd& end, const AcceptedStatuses* accept = nullptr);

// The window program's path for a batch program at executablePath: "quillmark" in the
// same folder, so both read the same default profile and -profile= folder.
std::string WindowProgramPath(const std::string& executablePath);

// Runs the whole program and returns its exit code (a worker failure ends the process
// with code 1 before it returns).
int RunBatch(const std::vector<std::string>& argv, const std::string& executablePath, StopSignals& signals);

}  // namespace qm
