#pragma once
// What the profile tests read back from the settings grid, with and without windows.
#include <cstddef>

#include "settings/ParameterRow.h"

namespace qm::test {

inline constexpr const char* kFS = "TApplication.FormSettings";

// The values the settings grid shows.
template <class App>
Lines Values(const App& app) {
  Lines values;
  for (int row = 0; row < app.Grid.RowCount(); ++row) values.push_back(app.Grid.Cell(1, row));
  return values;
}

inline Lines DefaultsUpTo(std::size_t n) {
  const Lines& d = DefaultParameterValues();
  return Lines(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace qm::test
