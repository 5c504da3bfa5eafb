#pragma once
// Busy cursor on the main window for the length of a scope, whichever way it is left.
// Nested guards keep the cursor busy until the outermost one ends.
#include "settings/UiSeams.h"

namespace qm {

class BusyCursor {
 public:
  explicit BusyCursor(SettingsHooks& hooks) : hooks_(hooks) {
    if (depth_++ == 0 && hooks_.SetBusyCursor) hooks_.SetBusyCursor(true);
  }
  ~BusyCursor() {
    if (--depth_ == 0 && hooks_.SetBusyCursor) hooks_.SetBusyCursor(false);
  }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  SettingsHooks& hooks_;
  static inline thread_local int depth_ = 0;
};

}  // namespace qm
