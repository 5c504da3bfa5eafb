#pragma once
// The parameter table: the settings window's stores and the accessors that read and
// repair grid values.
#include <cstdint>
#include <string>

#include "common/TextUtil.h"
#include "settings/ParameterRow.h"
#include "settings/SettingsGrid.h"

namespace qm {

struct Settings;

// The settings window's stores and its grid. One instance lives as long as the program.
class ParameterTable {
 public:
  explicit ParameterTable(ISettingsGrid& grid);

  ISettingsGrid& sg;
  Lines mDefaultValues;   // read-only defaults, 14 lines
  Lines mDefaultLabels;   // labels in effect (replaced by each applied language)
  Lines mDefaultDialogs;  // read-only dialog kinds
  Lines mDefaultColors;   // read-only row colours
  Lines mCurrentValues;   // staging list: values at the last profile load or write, and
                          // the values of rows the grid does not hold
  Lines mTemporaryMemo;   // scratch list
  int BorderWidth = 0;    // settings window border, 0 as designed

  std::string ParamAsString(std::int32_t row);
  std::int32_t ParamAsInteger(std::int32_t row);
  void SetParamValue(std::int32_t row, const std::string& value);
  std::string ParamAsString(ParameterRow row) { return ParamAsString(RowNumber(row)); }
  std::int32_t ParamAsInteger(ParameterRow row) { return ParamAsInteger(RowNumber(row)); }
  void SetParamValue(ParameterRow row, const std::string& value) { SetParamValue(RowNumber(row), value); }
  void FillParameterRows(const Lines& values);
  void FitLabelColumn();

  // The chooser of a row, from mDefaultDialogs; None for a row outside it.
  ChooserKind ChooserOf(std::int32_t row) const;

  // Column 1 of every grid row, in row order.
  Lines ValueColumn() const;

  // Copy out: the value column, then the values mCurrentValues keeps for rows past the
  // grid's end; the grid's rows are the shown ones.
  Settings CurrentSettings() const;

  // The values a profile save writes: the grid's value column (an edit in progress
  // included), then the values that mCurrentValues keeps for rows past the grid's end.
  Lines ValuesToStore();
  // Makes the grid hold `rows` rows without losing a value: the values of rows that leave
  // the grid go into mCurrentValues, and rows that come back take theirs from it. Added
  // rows get their row numbers.
  void SetGridRowCount(int rows);
  // SetParamValue for a row in the grid; a row past its end keeps the value in mCurrentValues.
  void StoreValue(ParameterRow row, const std::string& value);
};

}  // namespace qm
