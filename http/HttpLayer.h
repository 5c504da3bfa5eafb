#pragma once
// Process-wide set-up of the HTTP layer: libcurl's global state, the open-file limit and
// whether HTTPS can be spoken.

namespace qm {

// Once per process, before any thread: libcurl's global set-up and the open-file soft
// limit raised to the hard limit (each exchange needs a few descriptors). Later calls do
// nothing; every HttpClient makes one, so a program that forgets it still works.
void InitHttpLayer();

// Once, early: the locale's character type (LC_CTYPE) from the environment, in which
// libcurl reads an international host name of a list; in the C locale (cron's, a
// service's), where no byte above 127 is a character, UTF-8.
void UseEnvironmentCharacterType();

// Whether HTTPS can be spoken; detected by InitHttpLayer, replaceable for tests.
bool TlsAvailable();
void SetTlsAvailable(bool available);

inline constexpr const char* kNoTlsErrorText = "SSL/TLS support is not compiled!";

// Most descriptors one exchange on a transfer loop holds at once: the connection's socket,
// or while its name is looked up the lookup's sockets (one a name server; a name libcurl
// looks up itself takes its resolver's pair and the lookup's socket); one is spare.
inline constexpr int DescriptorsPerExchange() {
  return 4;
}

}  // namespace qm
