#pragma once
// The authorities HTTPS answers are checked against, loaded once for the process and
// handed to every TLS connection. libcurl would otherwise parse the whole CA bundle for
// each connection (tens of milliseconds of CPU each under OpenSSL 3), since its own CA
// cache stays off while a CA directory is set as well. Beside the store, one libcurl share
// holds the TLS sessions verified under it (a later connection to the same host resumes
// one) and the DNS cache, so every transfer loop and sender sees the same.
#include <string>

namespace qm {

// Where the authorities come from: SSL_CERT_FILE and SSL_CERT_DIR when set (as OpenSSL's
// own tools read them), else libcurl's built-in CA file and CA directory.
struct TrustLocations {
  std::string File;
  std::string Directory;
};
TrustLocations CurrentTrustLocations();

// The OpenSSL connection (SSL*) of a handle's exchange from the start of its handshake
// until OpenSSL frees it: libcurl 7.88 names it (CURLINFO_TLS_SSL_PTR) only once the
// handshake is over, too late for a driver that gives up an exchange in its handshake.
// Noted on the thread that drives the handle; it must outlive the handle's connections.
struct TlsConnectionSlot {
  const void* Trust = nullptr;  // what UseTrustStore gave the handle
  void* Connection = nullptr;   // null while there is none
  // The handle's connections may outlive it in a transfer loop's cache: none is told the
  // slot (Connection stays null).
  bool Kept = false;
};

// Sets up a libcurl easy handle to trust exactly the authorities of TrustLocations, and
// those of `extraFile` (PEM, "": none) beside them, and to use the share; `slot` is told
// the handle's TLS connections. When the shared store cannot be had (a file cannot be
// read, a TLS library other than OpenSSL), the handle is pointed at the same locations
// (at `extraFile` alone when one is given) for libcurl to load itself, so the exchange
// fails or succeeds with libcurl's own texts, and `slot` is told nothing.
void UseTrustStore(void* easy, TlsConnectionSlot& slot, const std::string& extraFile = "");

// Why `file` gives no certificates to trust beside the system's, or "" when it does.
std::string CertificateFileError(const std::string& file);

// Loads the stores again from the current environment (tests that change SSL_CERT_FILE or
// SSL_CERT_DIR), each with a share of its own: no session verified under the old store is
// resumed under the new one. Handles already set up keep the store and share they got.
void ReloadTrustStore();

}  // namespace qm
