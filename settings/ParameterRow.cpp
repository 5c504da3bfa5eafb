#include "settings/ParameterRow.h"

#include <array>
#include <stdexcept>

#include "settings/MessageTexts.h"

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

}  // namespace qm
