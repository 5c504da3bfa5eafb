#include "http/TrustStore.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "http/HttpLayer.h"

namespace qm {
namespace {

struct StoreFree {
  void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
using StorePtr = std::unique_ptr<X509_STORE, StoreFree>;

struct Trust {
  TrustLocations Locations;
  std::string ExtraFile;    // trusted beside the locations; "": none
  StorePtr Store;           // null: libcurl loads the locations itself for each connection
  CURLSH* Share = nullptr;  // TLS sessions and DNS cache; null when libcurl gives none
  std::mutex Locks[CURL_LOCK_DATA_LAST];
  ~Trust() {
    if (Share) curl_share_cleanup(Share);
  }
};

std::mutex gTrustMutex;
// Under gTrustMutex, by their extra file. A handle set up before a reload still points at
// the store it got, so the stores replaced by a reload are kept until the process ends.
std::map<std::string, std::shared_ptr<const Trust>> gTrust;
std::vector<std::shared_ptr<const Trust>> gReplaced;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// libcurl's built-in CA file and directory, as a fresh handle reports them.
TrustLocations LibraryDefaults() {
  TrustLocations defaults;
  CURL* easy = curl_easy_init();
  if (!easy) return defaults;
  char* file = nullptr;
  char* directory = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &file) == CURLE_OK && file) defaults.File = file;
  if (curl_easy_getinfo(easy, CURLINFO_CAPATH, &directory) == CURLE_OK && directory)
    defaults.Directory = directory;
  curl_easy_cleanup(easy);
  return defaults;
}

bool LibraryIsOpenSsl() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  return info && info->ssl_version && std::strncmp(info->ssl_version, "OpenSSL/", 8) == 0;
}

// The store libcurl would build for each connection from the same locations, with the
// same flags, built once.
StorePtr BuildStore(const TrustLocations& where, const std::string& extraFile) {
  StorePtr store(X509_STORE_new());
  if (!store) return nullptr;
  // An unreadable file fails every connection in libcurl with its own text: left to it.
  if (!where.File.empty() && X509_STORE_load_file(store.get(), where.File.c_str()) != 1) return nullptr;
  if (!extraFile.empty() && X509_STORE_load_file(store.get(), extraFile.c_str()) != 1) return nullptr;
  // Authorities in the directory are read when a chain needs them, as libcurl's are.
  if (!where.Directory.empty()) {
    X509_LOOKUP* lookup = X509_STORE_add_lookup(store.get(), X509_LOOKUP_hash_dir());
    if (!lookup) return nullptr;
    X509_LOOKUP_add_dir(lookup, where.Directory.c_str(), X509_FILETYPE_PEM);
  }
  X509_STORE_set_flags(store.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  return store;
}

void LockShared(CURL* /*easy*/, curl_lock_data data, curl_lock_access /*access*/, void* trust) {
  static_cast<Trust*>(trust)->Locks[data].lock();
}

void UnlockShared(CURL* /*easy*/, curl_lock_data data, void* trust) {
  static_cast<Trust*>(trust)->Locks[data].unlock();
}

// Every request still opens its own connection: connections are not shared.
CURLSH* NewShare(Trust& trust) {
  CURLSH* share = curl_share_init();
  if (!share) return nullptr;
  if (curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &LockShared) != CURLSHE_OK ||
      curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &UnlockShared) != CURLSHE_OK ||
      curl_share_setopt(share, CURLSHOPT_USERDATA, &trust) != CURLSHE_OK ||
      curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK ||
      curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK) {
    curl_share_cleanup(share);
    return nullptr;
  }
  return share;
}

std::shared_ptr<const Trust> LoadTrust(const std::string& extraFile) {
  auto trust = std::make_shared<Trust>();
  trust->Locations = CurrentTrustLocations();
  trust->ExtraFile = extraFile;
  if (LibraryIsOpenSsl()) trust->Store = BuildStore(trust->Locations, extraFile);
  // Sessions verified under one store are never resumed under another: a share each.
  trust->Share = NewShare(*trust);
  return trust;
}

std::shared_ptr<const Trust> CurrentTrust(const std::string& extraFile) {
  std::lock_guard lock(gTrustMutex);
  std::shared_ptr<const Trust>& trust = gTrust[extraFile];
  if (!trust) trust = LoadTrust(extraFile);
  return trust;
}

// libcurl 7.88 makes a context for each connection: the context's slot is its handle's.
int ContextSlotIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

void ForgetConnection(void* /*ssl*/, void* slot, CRYPTO_EX_DATA* /*data*/, int /*index*/, long /*argl*/,
                      void* /*argp*/) {
  if (slot) static_cast<TlsConnectionSlot*>(slot)->Connection = nullptr;
}

// The connection's slot, so that its free clears what the handle was told.
int ConnectionSlotIndex() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, &ForgetConnection);
  return index;
}

void NoteHandshake(const SSL* ssl, int where, int /*ret*/) {
  if (!(where & SSL_CB_HANDSHAKE_START)) return;
  auto* slot = static_cast<TlsConnectionSlot*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ContextSlotIndex()));
  if (!slot) return;
  SSL* connection = const_cast<SSL*>(ssl);
  if (SSL_set_ex_data(connection, ConnectionSlotIndex(), slot) == 1) slot->Connection = connection;
}

CURLcode OnSslContext(CURL* /*easy*/, void* sslContext, void* slotData) {
  auto* slot = static_cast<TlsConnectionSlot*>(slotData);
  auto* context = static_cast<SSL_CTX*>(sslContext);
  // The connection's context holds its own reference; the store outlives a reload.
  SSL_CTX_set1_cert_store(context, static_cast<const Trust*>(slot->Trust)->Store.get());
  if (!slot->Kept && ContextSlotIndex() >= 0 && ConnectionSlotIndex() >= 0 &&
      SSL_CTX_set_ex_data(context, ContextSlotIndex(), slot) == 1)
    SSL_CTX_set_info_callback(context, &NoteHandshake);
  return CURLE_OK;
}

}  // namespace

TrustLocations CurrentTrustLocations() {
  InitHttpLayer();
  TrustLocations where = LibraryDefaults();
  if (std::string file = Environment("SSL_CERT_FILE"); !file.empty()) where.File = file;
  if (std::string directory = Environment("SSL_CERT_DIR"); !directory.empty()) where.Directory = directory;
  return where;
}

void UseTrustStore(void* easyHandle, TlsConnectionSlot& slot, const std::string& extraFile) {
  CURL* easy = static_cast<CURL*>(easyHandle);
  const std::shared_ptr<const Trust> trust = CurrentTrust(extraFile);
  slot.Trust = trust.get();
  slot.Connection = nullptr;
  if (trust->Share) curl_easy_setopt(easy, CURLOPT_SHARE, trust->Share);
  if (trust->Store && curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &OnSslContext) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &slot) == CURLE_OK) {
    // Only the shared store is consulted: libcurl loads nothing of its own.
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    return;
  }
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, nullptr);
  const TrustLocations& where = trust->Locations;
  // libcurl takes one file: the extra one, whose failure then says what is wrong with it.
  const std::string& file = extraFile.empty() ? where.File : extraFile;
  curl_easy_setopt(easy, CURLOPT_CAINFO, file.empty() ? nullptr : file.c_str());
  curl_easy_setopt(easy, CURLOPT_CAPATH, where.Directory.empty() ? nullptr : where.Directory.c_str());
}

std::string CertificateFileError(const std::string& file) {
  InitHttpLayer();
  StorePtr store(X509_STORE_new());
  if (!store) return "no memory to read \"" + file + "\"";
  if (X509_STORE_load_file(store.get(), file.c_str()) != 1)
    return "\"" + file + "\" holds no PEM certificate that can be read";
  return {};
}

void ReloadTrustStore() {
  std::lock_guard lock(gTrustMutex);
  for (auto& [extraFile, trust] : gTrust) {
    gReplaced.push_back(trust);
    trust = LoadTrust(extraFile);
  }
}

}  // namespace qm
