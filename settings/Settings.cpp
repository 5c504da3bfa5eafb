/*
 * Gives access to parameter values by row number. String and Integer repair a shown row's value
 * inside Values, so reading can change what is stored later; Stored reads without repairing or
 * growing the list.
 */
#include "settings/Settings.h"

namespace qm {

namespace {

std::string& ValueOf(Lines& values, std::int32_t row) {
  // A list of 3 asked for row 5 grows to 6, the new rows empty.
  if (values.size() <= static_cast<size_t>(row)) values.resize(static_cast<size_t>(row) + 1);
  return values[static_cast<size_t>(row)];
}

}  // namespace

std::string Settings::String(ParameterRow stored) {
  const std::int32_t row = RowNumber(stored);
  if (row >= ShownRows) return DefaultParameterValue(row);
  std::string& value = ValueOf(Values, row);
  RepairBlankValue(row, value);
  return value;
}

std::int32_t Settings::Integer(ParameterRow stored) {
  const std::int32_t row = RowNumber(stored);
  if (row >= ShownRows) return ParamIntMissing;
  std::string& value = ValueOf(Values, row);
  RepairIntegerValue(row, value);
  return IntegerValue(value);
}

const std::string& Settings::Stored(ParameterRow stored) const {
  // Static, so the reference returned for a row past the list outlives the call.
  static const std::string none;
  const auto row = static_cast<size_t>(RowNumber(stored));
  return row < Values.size() ? Values[row] : none;
}

void Settings::Set(ParameterRow row, std::string value) {
  ValueOf(Values, RowNumber(row)) = std::move(value);
}

}  // namespace qm
