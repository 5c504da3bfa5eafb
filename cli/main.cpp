// quillmark-check: checks a list of links as the Quillmark window does, without a window.
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/BatchRun.h"
#include "common/StopSignals.h"
#include "http/HttpLayer.h"

int main(int argc, char** argv) {
  qm::UseEnvironmentCharacterType();
  // Before any other thread exists, so that every later thread leaves the signals to it.
  qm::StopSignals signals;

  // The real file, as the window program finds its own path.
  std::error_code ec;
  std::string executable = std::filesystem::canonical("/proc/self/exe", ec).string();
  if (ec) executable = std::filesystem::absolute(argv[0], ec).string();

  return qm::RunBatch(std::vector<std::string>(argv, argv + argc), executable, signals);
}
