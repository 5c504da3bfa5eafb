#pragma once
// Checks and scratch files shared by the fuzz targets. A failed check aborts, which
// libFuzzer reports as a crash and keeps the input that caused it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TestFiles.h"

#define QM_FUZZ_CHECK(condition)                                                         \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

namespace qm::fuzz {

// A folder for the files one input needs: inside QM_FUZZ_SCRATCH when set (scripts/fuzz.sh
// removes that one, as libFuzzer may end the process without running exit handlers), else
// in memory when /dev/shm can be used (these targets write and rename files thousands of
// times a second).
inline const std::filesystem::path& ScratchDir() {
  static const std::filesystem::path dir = [] {
    const char* parent = std::getenv("QM_FUZZ_SCRATCH");
    std::string pattern = (parent && *parent               ? std::filesystem::path(parent)
                           : access("/dev/shm", W_OK) == 0 ? std::filesystem::path("/dev/shm")
                                                           : std::filesystem::temp_directory_path()) /
                          "qm-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(ScratchDir(), ec);
    });
    return std::filesystem::path(pattern);
  }();
  return dir;
}

}  // namespace qm::fuzz
