#pragma once
// The settings as a plain value: the parameter values by row and the rows the language in
// effect shows. A run is made from one (engine/RunParameters); the settings window copies
// its grid out into one and shows the values a run repaired.
#include <cstdint>
#include <string>

#include "common/TextUtil.h"
#include "settings/ParameterRow.h"

namespace qm {

struct Settings {
  // By row number, as profiles store them; a stored list may be longer than the table.
  Lines Values = DefaultParameterValues();
  // Rows 0 to ShownRows - 1 are in effect; a run reads a row past them as the window's
  // grid does a row it does not hold: a text as its default, a number as missing.
  int ShownRows = kParameterRowCount;

  // A shown row's value; a blank one is replaced by the row's default first.
  std::string String(ParameterRow row);
  // A shown row's integer; a value that is none is replaced by the row's default first.
  // ParamIntMissing for a row that is not shown.
  std::int32_t Integer(ParameterRow row);
  // The value kept for a row, whether shown or not ("" past the list).
  const std::string& Stored(ParameterRow row) const;
  void Set(ParameterRow row, std::string value);
};

}  // namespace qm
