#pragma once
// The parameter table: the settings window's stores, the Settings value they keep, and
// the accessors that read and repair its values.
#include <cstdint>
#include <string>

#include "common/TextUtil.h"
#include "settings/ParameterRow.h"
#include "settings/Settings.h"
#include "settings/SettingsGrid.h"

namespace qm {

// The settings window's stores and the Settings value the settings live in. Where the
// window exists, its grid shows the value: a change of the value is copied into the grid
// at once, and what the user typed there is copied out before the value is read (a load,
// a save, a language, a run, any read of a row). Labels and row heights belong to the
// grid alone. One instance lives as long as the program.
class ParameterTable {
 public:
  // grid: the settings window's grid, or null for a program without windows.
  explicit ParameterTable(ISettingsGrid* grid = nullptr);

  ISettingsGrid* const sg;
  Lines mDefaultValues;   // read-only defaults, 14 lines
  Lines mDefaultLabels;   // labels in effect (replaced by each applied language)
  Lines mDefaultDialogs;  // read-only dialog kinds
  Lines mDefaultColors;   // read-only row colours
  Lines mCurrentValues;   // staging list: values at the last profile load or write, and
                          // the values of rows the language does not show
  Lines mTemporaryMemo;   // scratch list
  int BorderWidth = 0;    // settings window border, 0 as designed

  // The rules of Settings::String and Settings::Integer on the value; a repaired value
  // is shown at once.
  std::string ParamAsString(std::int32_t row);
  std::int32_t ParamAsInteger(std::int32_t row);
  // A row that is not shown is left as it is.
  void SetParamValue(std::int32_t row, const std::string& value);
  std::string ParamAsString(ParameterRow row) { return ParamAsString(RowNumber(row)); }
  std::int32_t ParamAsInteger(ParameterRow row) { return ParamAsInteger(RowNumber(row)); }
  void SetParamValue(ParameterRow row, const std::string& value) { SetParamValue(RowNumber(row), value); }
  // The value holds exactly these rows, all shown (rows past them keep the values of
  // mCurrentValues); the grid's labels are not touched.
  void FillParameterRows(const Lines& values);
  void FitLabelColumn();

  // The chooser of a row, from mDefaultDialogs; None for a row outside it.
  ChooserKind ChooserOf(std::int32_t row) const;

  // Copy out: the grid's values of the rows shown and its value column's width go into
  // the value; the rows not shown take the values mCurrentValues keeps for them.
  void CopyOut();
  // The value, copied out first.
  Settings CurrentSettings();
  // The values a profile save writes: the value, copied out with an edit in progress.
  Lines ValuesToStore();

  int ShownRows() const { return current_.ShownRows; }
  // Rows 0 to rows - 1 are shown, without losing a value: the values of rows that leave
  // go into mCurrentValues, and rows that come back take theirs from it.
  void SetShownRows(int rows);
  // SetParamValue for a row shown; a row that is not keeps the value in mCurrentValues.
  void StoreValue(ParameterRow row, const std::string& value);

  // As of the last copy out.
  int ValueColumnWidth() const { return current_.ValueColumnWidth; }
  void SetValueColumnWidth(int width);

  // A window's entry of the value, which its position storage restores and saves; it
  // lives as long as the table.
  WindowPlacement& Placement(const std::string& window) { return current_.Placements[window]; }
  // The checking settings of the value; the settings window's page edits them in place.
  CheckingSettings& Checking() { return current_.Checking; }

  // The grid's labels: line i into row i, for the rows both have.
  void ShowLabels(const Lines& labels);
  // The label of every row shown: the grid's, or without one those of the language.
  Lines ShownLabels() const;
  void ShowAllRows();         // rows of height 0 get the default height
  void HideUnlabelledRows();  // rows with an empty label get height 0
  // The height the grid's rows take, grid lines included (0 without a grid).
  int ShownRowsHeight() const;

 private:
  // The grid shows rows 0 to ShownRows - 1; rows from `first` on take the value's texts.
  void ShowRows(int first);
  void ShowValue(std::int32_t row);

  Settings current_;
};

}  // namespace qm
