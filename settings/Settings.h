#pragma once
// The settings as a plain value: the parameter values by row, the rows the language in
// effect shows, the width of the settings grid's value column, the window placements and
// the checking settings, as a profile holds them. Profiles read and write one (settings/ParameterTable keeps
// it), a run is made from one (engine/RunParameters), and the settings window's grid shows and edits a copy
// of it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "common/TextUtil.h"
#include "settings/CheckingSettings.h"
#include "settings/ParameterRow.h"
#include "settings/SettingsGrid.h"

namespace qm {

// Where a window is and whether it shows. An unset field is one the profile does not hold
// (and no window has given).
struct WindowPlacement {
  std::optional<std::int32_t> Left, Top, Width, Height;
  std::optional<bool> Visible;

  bool Empty() const { return !Left && !Top && !Width && !Height && !Visible; }
};

struct Settings {
  // By row number, as profiles store them; a stored list may be longer than the table.
  Lines Values = DefaultParameterValues();
  // Rows 0 to ShownRows - 1 are in effect; a row past them reads as its default text, or
  // as a missing number.
  int ShownRows = kParameterRowCount;
  int ValueColumnWidth = ISettingsGrid::kDefaultColWidth;  // pixels ("SGColumnWidth1")
  // By window name ("fMain", "fmAbout", "FormSettings"), as last restored or saved.
  std::map<std::string, WindowPlacement> Placements;
  // The named keys of the profile's "Quillmark.Checking" section.
  CheckingSettings Checking;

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
