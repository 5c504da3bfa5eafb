#include "settings/ParameterTable.h"

#include "settings/Settings.h"

namespace qm {

ParameterTable::ParameterTable(ISettingsGrid& grid)
    : sg(grid),
      mDefaultValues(DefaultParameterValues()),
      mDefaultLabels(DefaultParameterLabels()),
      mDefaultDialogs(DefaultParameterDialogs()),
      mDefaultColors(DefaultParameterColors()) {}

std::string ParameterTable::ParamAsString(std::int32_t row) {
  if (row < 0 || row >= sg.RowCount()) return DefaultParameterValue(row);
  std::string value = sg.Cell(1, row);
  if (RepairBlankValue(row, value)) {
    sg.SetCell(1, row, value);
    FitLabelColumn();
  }
  return sg.Cell(1, row);
}

std::int32_t ParameterTable::ParamAsInteger(std::int32_t row) {
  if (row < 0 || row >= sg.RowCount()) return ParamIntMissing;
  std::string value = sg.Cell(1, row);
  if (RepairIntegerValue(row, value)) {
    sg.SetCell(1, row, value);
    FitLabelColumn();
  }
  return IntegerValue(value);
}

void ParameterTable::SetParamValue(std::int32_t row, const std::string& value) {
  sg.SetCell(1, row, value);
  FitLabelColumn();
}

void ParameterTable::FillParameterRows(const Lines& values) {
  const int rows = static_cast<int>(values.size());
  sg.SetRowCount(rows);
  for (int i = 0; i < rows && i < sg.RowCount(); ++i) sg.SetCell(1, i, values[static_cast<size_t>(i)]);
  for (int i = 0; i < sg.RowCount(); ++i) sg.SetCell(0, i, std::to_string(i));
}

void ParameterTable::FitLabelColumn() {
  const int width = sg.ClientWidth() - BorderWidth - sg.ColWidth(0) - sg.ColWidth(1) - 10;
  // A window narrower than the first two columns leaves the label column closed, not negative.
  sg.SetColWidth(2, width < 0 ? 0 : width);
}

ChooserKind ParameterTable::ChooserOf(std::int32_t row) const {
  if (row < 0 || static_cast<size_t>(row) >= mDefaultDialogs.size()) return ChooserKind::None;
  return ParseChooserKind(mDefaultDialogs[static_cast<size_t>(row)]);
}

Lines ParameterTable::ValueColumn() const {
  Lines values;
  const int rows = sg.RowCount();
  values.reserve(rows > 0 ? static_cast<size_t>(rows) : 0);
  for (int i = 0; i < rows; ++i) values.push_back(sg.Cell(1, i));
  return values;
}

Settings ParameterTable::CurrentSettings() const {
  Settings settings;
  settings.Values = ValueColumn();
  for (size_t i = settings.Values.size(); i < mCurrentValues.size(); ++i)
    settings.Values.push_back(mCurrentValues[i]);
  settings.ShownRows = sg.RowCount();
  return settings;
}

Lines ParameterTable::ValuesToStore() {
  sg.CommitEdit();
  return CurrentSettings().Values;
}

void ParameterTable::SetGridRowCount(int rows) {
  if (rows < 0) rows = 0;
  const int old = sg.RowCount();
  if (rows < old) {
    if (mCurrentValues.size() < static_cast<size_t>(old)) mCurrentValues.resize(static_cast<size_t>(old));
    for (int r = rows; r < old; ++r) mCurrentValues[static_cast<size_t>(r)] = sg.Cell(1, r);
  }
  sg.SetRowCount(rows);
  for (int r = old; r < rows; ++r) {
    sg.SetCell(0, r, std::to_string(r));
    if (static_cast<size_t>(r) < mCurrentValues.size())
      sg.SetCell(1, r, mCurrentValues[static_cast<size_t>(r)]);
  }
}

void ParameterTable::StoreValue(ParameterRow stored, const std::string& value) {
  const std::int32_t row = RowNumber(stored);
  if (row < 0) return;
  if (row < sg.RowCount()) {
    SetParamValue(row, value);
    return;
  }
  if (mCurrentValues.size() <= static_cast<size_t>(row)) mCurrentValues.resize(static_cast<size_t>(row) + 1);
  mCurrentValues[static_cast<size_t>(row)] = value;
}

}  // namespace qm
