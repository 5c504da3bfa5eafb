#pragma once
// A private certificate authority made at test time: an ECDSA authority and a server
// certificate it signs for 127.0.0.1, localhost and the names asked for, written as PEM
// files into a folder of their own. Nothing is kept, so nothing expires in the tree.
#include <string>
#include <vector>

#include "tests/support/TestFiles.h"

namespace qm::test {

class TestAuthority {
 public:
  // `names`: more DNS names the server certificate is valid for ("*.example.test" too).
  explicit TestAuthority(const std::vector<std::string>& names = {});

  // The authority's certificate alone.
  std::string AuthorityFile() const { return dir_ / "authority.pem"; }
  // A folder that holds only the authority, under its hashed name, as a CA directory does.
  std::string AuthorityDirectory() const { return dir_ / "hashed"; }
  std::string ServerCertificateFile() const { return dir_ / "server.pem"; }
  std::string ServerKeyFile() const { return dir_ / "server.key"; }
  std::string Folder() const { return dir_.Path().string(); }

 private:
  TempDir dir_;
};

}  // namespace qm::test
