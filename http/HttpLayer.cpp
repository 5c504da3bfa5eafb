/*
 * Sets up libcurl, the descriptor limit and the TLS state behind one once-flag. SetTlsAvailable
 * runs that set-up before it stores its value, so later detection can't overwrite it.
 */
#include "http/HttpLayer.h"

#include <curl/curl.h>
#include <sys/resource.h>

#include <langinfo.h>

#include <atomic>
#include <clocale>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace qm {
namespace {

std::once_flag gInitOnce;
std::atomic<int> gTlsState{-1};  // -1 not yet detected, 0 none, 1 available

bool DetectTls() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  return info && (info->features & CURL_VERSION_SSL) && info->ssl_version && *info->ssl_version;
}

// glibc's name of the C locale's character set.
constexpr const char* kAsciiCodeset = "ANSI_X3.4-1968";

// Soft 1024 under hard 4096 becomes 4096. When either call fails, the old limit stays and start-up
// goes on.
void RaiseOpenFileLimit() {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
  }
}

}  // namespace

void UseEnvironmentCharacterType() {
  const bool fromEnvironment = std::setlocale(LC_CTYPE, "") != nullptr;
  if (fromEnvironment && std::strcmp(nl_langinfo(CODESET), kAsciiCodeset) != 0) return;
  // A name the system doesn't know makes setlocale return null and change nothing, so the second
  // spelling is tried.
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "C.utf8");
}

void InitHttpLayer() {
  // An exception leaves the flag unset, so the next call runs the set-up again.
  std::call_once(gInitOnce, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      throw std::runtime_error("The HTTP library could not be initialised");
    RaiseOpenFileLimit();
    int expected = -1;
    gTlsState.compare_exchange_strong(expected, DetectTls() ? 1 : 0);
  });
}

bool TlsAvailable() {
  int state = gTlsState.load();
  if (state < 0) {
    InitHttpLayer();
    state = gTlsState.load();
  }
  return state == 1;
}

void SetTlsAvailable(bool available) {
  InitHttpLayer();
  gTlsState = available ? 1 : 0;
}

}  // namespace qm
