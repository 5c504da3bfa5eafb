#pragma once
// Texts the settings grid's choosers read and write: decimal numbers for the calculator
// and character codes for the ASCII-code dialog. Plain C++, so the rules test without Qt.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qm {

// A cell text a chooser cannot use; it ends the command before any dialog opens.
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A decimal floating-point number: blanks around it, optional sign, digits with at most
// one decimal point `point`, optional exponent. No hexadecimal, infinities or NaN; a
// value beyond the double range is no number.
std::optional<double> ReadDecimalNumber(std::string_view text, char point = '.');

// General notation with at most 15 significant digits: 3.5, 1000, 0.333333333333333,
// 1E20, 1.5E-7 (the exponent without "+" or leading zeros).
std::string DecimalNumberText(double value, char point = '.');

// A character code: "x", "h" or "#" (lower case) followed by hexadecimal digits, or a
// decimal integer (blanks and sign allowed, no base prefix). Both within 32 bits.
std::optional<std::int32_t> ReadCharacterCode(std::string_view text);

}  // namespace qm
