#pragma once
// The rows of the parameter table: their numbers, defaults, dialog kinds and colours, and
// the rules by which a value is read as text or as an integer.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/TextUtil.h"

namespace qm {

// Returned by ParamAsInteger for a row that is not in the grid (hex F4B88286).
inline constexpr std::int32_t ParamIntMissing = -189234554;
inline constexpr int kParameterRowCount = 14;
// A stored or given value that stands for "keep the value in effect" (compared trimmed).
inline constexpr const char* kNotStoredValue = "*****";

// The rows of the table by what they hold; the numbers are the ones profiles store and
// "-parameters=" names.
enum class ParameterRow : std::int32_t {
  Header = 0,  // the value column's caption
  Language = 1,
  ListFile = 2,
  Timeout = 3,  // ms
  Slots = 4,    // worker slots (stored as the "Number of threads")
  Method = 5,
  MaxDownloadSize = 6,  // bytes
  Delay = 7,            // ms after each request of a worker
  DumpNameTemplate = 8,
  Unused9 = 9,  // read by nothing, kept in profiles
  Unused10 = 10,
  SaveRequestDump = 11,  // 1: on
  SaveHeadDump = 12,
  SaveBodyDump = 13,
};

constexpr std::int32_t RowNumber(ParameterRow row) {
  return static_cast<std::int32_t>(row);
}

// The chooser a row's value cell opens. The table's dialog column names it by a text
// compared exactly, without trimming; any other text, or "", opens none.
enum class ChooserKind {
  None,
  SaveFile,       // "S"
  OpenFile,       // "O"
  Folder,         // "D"
  Font,           // "F"
  FontSizeColor,  // "F2": the font's size and colour in the next two rows
  Color,          // "C"
  Calculator,     // "K"
  AsciiCode,      // "A"
};
ChooserKind ParseChooserKind(const std::string& text);

// The integer rule: optional blanks/tabs, sign, base prefix ($ x X 0x 0X hex, % binary,
// & octal), digits and nothing else; decimal within int32, prefixed values within
// uint32 taken as the same bits; empty or longer than 255 characters is no integer.
bool TryParseInteger(std::string_view text, std::int32_t& value);

// The value rules that the grid and the Settings value share.
std::string DefaultParameterValue(std::int32_t row);  // "" for a row past the table
// A blank value becomes the row's default; true when it was replaced.
bool RepairBlankValue(std::int32_t row, std::string& value);
// A value that is no integer (or is ParamIntMissing) becomes the row's default; true when
// it was replaced.
bool RepairIntegerValue(std::int32_t row, std::string& value);
// Throws std::invalid_argument when the value is no integer.
std::int32_t IntegerValue(const std::string& value);

// Default lists of the table (row 0 is the header row).
const Lines& DefaultParameterValues();   // 14 lines
const Lines& DefaultParameterLabels();   // 8 English labels, rows 0..7
const Lines& DefaultParameterDialogs();  // 14 lines
const Lines& DefaultParameterColors();   // 14 lines, RRGGBB or empty

}  // namespace qm
