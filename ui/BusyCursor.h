#pragma once
// The busy cursor for the length of a scope, whichever way it is left. Nested guards keep
// the cursor busy until the outermost one ends.
#include <functional>

namespace qm {

// The application's wait cursor over every window, or back to the normal one.
void ShowWaitCursor(bool busy);

class BusyCursor {
 public:
  // show: how the cursor is shown (ShowWaitCursor, or a test's recorder).
  explicit BusyCursor(const std::function<void(bool busy)>& show) : show_(show) {
    if (depth_++ == 0 && show_) show_(true);
  }
  ~BusyCursor() {
    if (--depth_ == 0 && show_) show_(false);
  }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  const std::function<void(bool)>& show_;
  static inline int depth_ = 0;  // the GUI thread's alone
};

}  // namespace qm
