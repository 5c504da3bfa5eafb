#pragma once
// Test output names an outcome's kind ("timed out") instead of its bytes.
#include <ostream>

#include "http/LinkOutcome.h"

namespace qm {

inline void PrintTo(OutcomeKind kind, std::ostream* os) {
  *os << OutcomeKindName(kind);
}

}  // namespace qm
