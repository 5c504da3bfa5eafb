#pragma once
// For death tests whose child runs out of descriptors on purpose.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace qm::test {

// No descriptor can be opened while this holds them, until one open now is closed: the
// open-file limit goes just above the highest one open, and the free numbers below are
// taken (as another program or a leak would take them). Release gives them back and the
// limit as it was. Ok is false when the limit could not be lowered.
class DescriptorsTaken {
 public:
  DescriptorsTaken() {
    int highest = -1;
    for (int fd = 0; fd < 65536; ++fd)
      if (::fcntl(fd, F_GETFD) != -1) highest = fd;
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lim = saved_;
    lim.rlim_cur = static_cast<rlim_t>(highest + 1);
    ok_ = ::setrlimit(RLIMIT_NOFILE, &lim) == 0;
    for (int fd; ok_ && (fd = ::dup(0)) >= 0;) taken_.push_back(fd);
  }
  ~DescriptorsTaken() { Release(); }
  DescriptorsTaken(const DescriptorsTaken&) = delete;
  DescriptorsTaken& operator=(const DescriptorsTaken&) = delete;

  bool Ok() const { return ok_; }
  void Release() {
    for (const int fd : taken_) ::close(fd);
    taken_.clear();
    if (ok_) ::setrlimit(RLIMIT_NOFILE, &saved_);
    ok_ = false;
  }

 private:
  rlimit saved_{};
  std::vector<int> taken_;
  bool ok_ = false;
};

// UndefinedBehaviorSanitizer checks the type of an object it has not met before by
// reading it through a pipe, which a process without a free descriptor cannot make: it
// then reports a type mismatch that is none (and a suppression cannot name it). For the
// life of this object a child started as a new process (death_test_style "threadsafe"),
// which inherits the environment, reports such and goes on; AddressSanitizer still stops
// it.
class UbsanGoesOnInChildren {
 public:
  UbsanGoesOnInChildren() {
    const char* const options = std::getenv("UBSAN_OPTIONS");
    hadOptions_ = options != nullptr;
    saved_ = hadOptions_ ? options : "";
    ::setenv("UBSAN_OPTIONS", (saved_ + ":halt_on_error=0").c_str(), 1);
  }
  ~UbsanGoesOnInChildren() {
    if (hadOptions_)
      ::setenv("UBSAN_OPTIONS", saved_.c_str(), 1);
    else
      ::unsetenv("UBSAN_OPTIONS");
  }
  UbsanGoesOnInChildren(const UbsanGoesOnInChildren&) = delete;
  UbsanGoesOnInChildren& operator=(const UbsanGoesOnInChildren&) = delete;

 private:
  bool hadOptions_ = false;
  std::string saved_;
};

}  // namespace qm::test
