/*
 * Builds a self-signed authority in memory, then a server certificate signed with the authority's
 * key, and writes both as PEM files with the server's key. The authority's own key is not written,
 * so no more certificates can be issued once the constructor returns. Each certificate is filled
 * in, given its extensions and signed in that order, and a failed check throws.
 */
#include "tests/support/TestAuthority.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace qm::test {
namespace {

// Turns an OpenSSL free function into a stateless deleter, so keys and certificates are released
// when a later check throws.
template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509_free>>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("TestAuthority: ") + what + " failed");
}

KeyPtr NewKey() {
  KeyPtr key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "EC key generation");
  return key;
}

// The context names both certificates because some values are computed: "hash" comes from the
// subject's key and "keyid" from the issuer's identifier.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  Check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  // X509_add_ext stores a copy, so this one is still ours to free.
  X509_EXTENSION_free(ext);
}

// A null issuer makes the certificate name itself as issuer. Signing is left to the caller, who
// must add the extensions first.
CertPtr NewCertificate(const char* commonName, EVP_PKEY* key, X509* issuer, long serial) {
  CertPtr cert(X509_new());
  Check(cert != nullptr, "X509_new");
  // The field counts from zero: 2 means X.509 version 3, the one that has extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1,
                             -1, 0);
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  X509_set_pubkey(cert.get(), key);
  return cert;
}

// Pass either a certificate or, with a null `cert`, a key, which is written unencrypted.
void WritePem(const std::string& path, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  Check(f != nullptr, "opening a PEM file");
  const bool ok = cert ? PEM_write_X509(f, cert) == 1
                       : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // Closed before the check, so a failed write does not leak the file.
  std::fclose(f);
  Check(ok, "writing a PEM file");
}

}  // namespace

TestAuthority::TestAuthority(const std::vector<std::string>& names) {
  KeyPtr authorityKey = NewKey();
  CertPtr authority = NewCertificate("Quillmark Test Authority", authorityKey.get(), nullptr, 1);
  AddExtension(authority.get(), authority.get(), NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(authority.get(), authority.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // Needed before the server's "keyid" extension below, which copies this identifier.
  AddExtension(authority.get(), authority.get(), NID_subject_key_identifier, "hash");
  // The signature covers the extensions, so it comes after them. X509_sign returns the signature's
  // size, or 0 on failure.
  Check(X509_sign(authority.get(), authorityKey.get(), EVP_sha256()) > 0, "signing the authority");

  KeyPtr serverKey = NewKey();
  CertPtr server = NewCertificate("localhost", serverKey.get(), authority.get(), 2);
  std::string altNames = "IP:127.0.0.1,DNS:localhost";
  for (const std::string& n : names) altNames += ",DNS:" + n;
  AddExtension(server.get(), authority.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(server.get(), authority.get(), NID_subject_alt_name, altNames);
  AddExtension(server.get(), authority.get(), NID_authority_key_identifier, "keyid");
  AddExtension(server.get(), authority.get(), NID_ext_key_usage, "serverAuth");
  Check(X509_sign(server.get(), authorityKey.get(), EVP_sha256()) > 0, "signing the server certificate");

  WritePem(AuthorityFile(), authority.get(), nullptr);
  WritePem(ServerCertificateFile(), server.get(), nullptr);
  WritePem(ServerKeyFile(), nullptr, serverKey.get());
  std::filesystem::create_directory(AuthorityDirectory());
  char hashed[16];
  // OpenSSL finds an authority in a directory by this name: eight hex digits of the subject's
  // hash, then ".0".
  std::snprintf(hashed, sizeof hashed, "%08lx.0", X509_subject_name_hash(authority.get()));
  WritePem((std::filesystem::path(AuthorityDirectory()) / hashed).string(), authority.get(), nullptr);
}

}  // namespace qm::test
