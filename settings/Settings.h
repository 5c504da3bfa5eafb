#pragma once
// The settings as a plain value: the parameter values by row, the rows the language in
// effect shows and the width of the settings grid's value column, as a profile holds them.
// Profiles read and write one (settings/ParameterTable keeps it), a run is made from one
// (engine/RunParameters), and the settings window's grid shows and edits a copy of it.
#include <cstdint>
#include <string>

#include "common/TextUtil.h"
#include "settings/ParameterRow.h"
#include "settings/SettingsGrid.h"

namespace qm {

struct Settings {
  // By row number, as profiles store them; a stored list may be longer than the table.
  Lines Values = DefaultParameterValues();
  // Rows 0 to ShownRows - 1 are in effect; a row past them reads as its default text, or
  // as a missing number.
  int ShownRows = kParameterRowCount;
  int ValueColumnWidth = ISettingsGrid::kDefaultColWidth;  // pixels ("SGColumnWidth1")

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
