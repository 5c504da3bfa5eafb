#include "settings/ParameterTable.h"

#include "settings/MessageTexts.h"
#include "settings/Settings.h"

#include <array>
#include <stdexcept>

namespace qm {

namespace {

struct RowDefinition {
  const char* Value;
  const char* Dialog;
  const char* Color;
};

// Rows 0..13: default value, chooser kind, number-cell colour.
constexpr std::array<RowDefinition, kParameterRowCount> kRows = {{
    {"VALUE", "", ""},
    {"Eng", "S", "8080FF"},
    {"ListOfURLs.txt", "O", "FF8080"},
    {"5000", "", ""},
    {"10", "", ""},
    {"HEAD", "", ""},
    {"102400", "", ""},
    {"0", "", ""},
    {"%2:s.txt", "S", "8080FF"},
    {"", "", ""},
    {"", "", ""},
    {"0", "", ""},
    {"0", "", ""},
    {"0", "", ""},
}};

Lines RowColumn(const char* RowDefinition::*field) {
  Lines lines;
  lines.reserve(kRows.size());
  for (const RowDefinition& row : kRows) lines.emplace_back(row.*field);
  return lines;
}

constexpr size_t kMaxIntegerText = 255;

struct ChooserName {
  const char* Text;
  ChooserKind Kind;
};
constexpr ChooserName kChooserNames[] = {
    {"S", ChooserKind::SaveFile},   {"O", ChooserKind::OpenFile},       {"D", ChooserKind::Folder},
    {"F", ChooserKind::Font},       {"F2", ChooserKind::FontSizeColor}, {"C", ChooserKind::Color},
    {"K", ChooserKind::Calculator}, {"A", ChooserKind::AsciiCode},
};

}  // namespace

ChooserKind ParseChooserKind(const std::string& text) {
  for (const ChooserName& name : kChooserNames)
    if (text == name.Text) return name.Kind;
  return ChooserKind::None;
}

bool TryParseInteger(std::string_view text, std::int32_t& value) {
  if (text.empty() || text.size() > kMaxIntegerText) return false;
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;

  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }

  int base = 10;
  if (i < text.size()) {
    const char c = text[i];
    if (c == '$' || c == 'x' || c == 'X') {
      base = 16;
      ++i;
    } else if (c == '%') {
      base = 2;
      ++i;
    } else if (c == '&') {
      base = 8;
      ++i;
    } else if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
      base = 16;
      i += 2;
    }
  }
  if (i >= text.size()) return false;  // sign or prefix without digits

  // Decimal keeps to the signed range; prefixed values may fill all 32 bits.
  const std::uint64_t limit = base != 10 ? 0xFFFFFFFFull : negative ? 0x80000000ull : 0x7FFFFFFFull;
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int d = HexDigitValue(text[i]);
    if (d < 0 || d >= base) return false;
    magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    if (magnitude > limit) return false;
  }

  std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
  if (negative) bits = 0u - bits;
  value = static_cast<std::int32_t>(bits);
  return true;
}

const Lines& DefaultParameterValues() {
  static const Lines lines = RowColumn(&RowDefinition::Value);
  return lines;
}

const Lines& DefaultParameterLabels() {
  // The labels are section 2 of the built-in English text.
  static const Lines lines = LanguageSection(DefaultEnglishLocalization(), 2);
  return lines;
}

const Lines& DefaultParameterDialogs() {
  static const Lines lines = RowColumn(&RowDefinition::Dialog);
  return lines;
}

const Lines& DefaultParameterColors() {
  static const Lines lines = RowColumn(&RowDefinition::Color);
  return lines;
}

ParameterTable::ParameterTable(ISettingsGrid& grid)
    : sg(grid),
      mDefaultValues(DefaultParameterValues()),
      mDefaultLabels(DefaultParameterLabels()),
      mDefaultDialogs(DefaultParameterDialogs()),
      mDefaultColors(DefaultParameterColors()) {}

std::string DefaultParameterValue(std::int32_t row) {
  const Lines& defaults = DefaultParameterValues();
  if (row < 0 || static_cast<size_t>(row) >= defaults.size()) return {};
  return defaults[static_cast<size_t>(row)];
}

bool RepairBlankValue(std::int32_t row, std::string& value) {
  if (!TrimBlanks(value).empty()) return false;
  value = DefaultParameterValue(row);
  return true;
}

bool RepairIntegerValue(std::int32_t row, std::string& value) {
  std::int32_t number = 0;
  if (TryParseInteger(value, number) && number != ParamIntMissing) return false;
  value = DefaultParameterValue(row);
  return true;
}

std::int32_t IntegerValue(const std::string& value) {
  std::int32_t number = 0;
  if (!TryParseInteger(value, number)) throw std::invalid_argument("\"" + value + "\" is an invalid integer");
  return number;
}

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
