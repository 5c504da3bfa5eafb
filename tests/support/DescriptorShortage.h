#pragma once
// For death tests whose child runs out of descriptors on purpose.
#include <cstdlib>
#include <string>

namespace qm::test {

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
