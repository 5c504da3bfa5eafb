#include "settings/ParameterTable.h"

#include <algorithm>

namespace qm {

ParameterTable::ParameterTable(ISettingsGrid* grid)
    : sg(grid),
      mDefaultValues(DefaultParameterValues()),
      mDefaultLabels(DefaultParameterLabels()),
      mDefaultDialogs(DefaultParameterDialogs()),
      mDefaultColors(DefaultParameterColors()) {
  // Empty until the first profile load, as the grid is.
  current_.Values.clear();
  current_.ShownRows = 0;
  if (sg) current_.ValueColumnWidth = sg->ColWidth(1);
}

std::string ParameterTable::ParamAsString(std::int32_t row) {
  CopyOut();
  if (row < 0 || row >= current_.ShownRows) return DefaultParameterValue(row);
  std::string& value = current_.Values[static_cast<size_t>(row)];
  if (RepairBlankValue(row, value)) {
    ShowValue(row);
    FitLabelColumn();
  }
  return value;
}

std::int32_t ParameterTable::ParamAsInteger(std::int32_t row) {
  CopyOut();
  if (row < 0 || row >= current_.ShownRows) return ParamIntMissing;
  std::string& value = current_.Values[static_cast<size_t>(row)];
  if (RepairIntegerValue(row, value)) {
    ShowValue(row);
    FitLabelColumn();
  }
  return IntegerValue(value);
}

void ParameterTable::SetParamValue(std::int32_t row, const std::string& value) {
  if (row >= 0 && row < current_.ShownRows) {
    current_.Values[static_cast<size_t>(row)] = value;
    ShowValue(row);
  }
  FitLabelColumn();
}

void ParameterTable::FillParameterRows(const Lines& values) {
  current_.Values = values;
  current_.ShownRows = static_cast<int>(values.size());
  ShowRows(0);
}

void ParameterTable::FitLabelColumn() {
  if (!sg) return;
  const int width = sg->ClientWidth() - BorderWidth - sg->ColWidth(0) - sg->ColWidth(1) - 10;
  // A window narrower than the first two columns leaves the label column closed, not negative.
  sg->SetColWidth(2, width < 0 ? 0 : width);
}

ChooserKind ParameterTable::ChooserOf(std::int32_t row) const {
  if (row < 0 || static_cast<size_t>(row) >= mDefaultDialogs.size()) return ChooserKind::None;
  return ParseChooserKind(mDefaultDialogs[static_cast<size_t>(row)]);
}

void ParameterTable::CopyOut() {
  Lines& values = current_.Values;
  const auto shown = static_cast<size_t>(current_.ShownRows);
  values.resize(shown);
  if (sg) {
    const int rows = std::min(current_.ShownRows, sg->RowCount());
    for (int r = 0; r < rows; ++r) values[static_cast<size_t>(r)] = sg->Cell(1, r);
    current_.ValueColumnWidth = sg->ColWidth(1);
  }
  for (size_t r = shown; r < mCurrentValues.size(); ++r) values.push_back(mCurrentValues[r]);
}

Settings ParameterTable::CurrentSettings() {
  CopyOut();
  return current_;
}

Lines ParameterTable::ValuesToStore() {
  if (sg) sg->CommitEdit();
  CopyOut();
  return current_.Values;
}

void ParameterTable::SetShownRows(int rows) {
  CopyOut();
  if (rows < 0) rows = 0;
  const int old = current_.ShownRows;
  Lines& values = current_.Values;
  if (rows < old) {
    if (mCurrentValues.size() < static_cast<size_t>(old)) mCurrentValues.resize(static_cast<size_t>(old));
    for (int r = rows; r < old; ++r) mCurrentValues[static_cast<size_t>(r)] = values[static_cast<size_t>(r)];
  }
  if (values.size() < static_cast<size_t>(rows)) values.resize(static_cast<size_t>(rows));
  current_.ShownRows = rows;
  ShowRows(old);
}

void ParameterTable::StoreValue(ParameterRow stored, const std::string& value) {
  const std::int32_t row = RowNumber(stored);
  if (row < 0) return;
  if (row < current_.ShownRows) {
    SetParamValue(row, value);
    return;
  }
  if (mCurrentValues.size() <= static_cast<size_t>(row)) mCurrentValues.resize(static_cast<size_t>(row) + 1);
  mCurrentValues[static_cast<size_t>(row)] = value;
}

void ParameterTable::SetValueColumnWidth(int width) {
  current_.ValueColumnWidth = width;
  if (sg) sg->SetColWidth(1, width);
}

void ParameterTable::ShowLabels(const Lines& labels) {
  if (!sg) return;
  for (int row = 0; row < sg->RowCount() && row < static_cast<int>(labels.size()); ++row)
    sg->SetCell(2, row, labels[static_cast<size_t>(row)]);
}

Lines ParameterTable::ShownLabels() const {
  Lines labels;
  if (sg) {
    for (int row = 0; row < sg->RowCount(); ++row) labels.push_back(sg->Cell(2, row));
  } else {
    labels = mDefaultLabels;
    labels.resize(static_cast<size_t>(current_.ShownRows));
  }
  return labels;
}

void ParameterTable::ShowAllRows() {
  if (!sg) return;
  for (int row = 0; row < sg->RowCount(); ++row)
    if (sg->RowHeight(row) == 0) sg->SetRowHeight(row, sg->DefaultRowHeight());
}

void ParameterTable::HideUnlabelledRows() {
  if (!sg) return;
  for (int row = 0; row < sg->RowCount(); ++row)
    if (sg->Cell(2, row).empty()) sg->SetRowHeight(row, 0);
}

int ParameterTable::ShownRowsHeight() const {
  int total = 0;
  if (sg)
    for (int row = 0; row < sg->RowCount(); ++row) total += sg->RowHeight(row) + sg->GridLineWidth();
  return total;
}

void ParameterTable::ShowRows(int first) {
  if (!sg) return;
  sg->SetRowCount(current_.ShownRows);
  for (int r = std::max(first, 0); r < sg->RowCount(); ++r) {
    sg->SetCell(0, r, std::to_string(r));
    sg->SetCell(1, r, current_.Values[static_cast<size_t>(r)]);
  }
}

void ParameterTable::ShowValue(std::int32_t row) {
  if (sg) sg->SetCell(1, row, current_.Values[static_cast<size_t>(row)]);
}

}  // namespace qm
