#include "ui/ChooserText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/TextUtil.h"
#include "settings/ParameterRow.h"

namespace qm {

std::optional<double> ReadDecimalNumber(std::string_view text, char point) {
  const std::string trimmed = TrimBlanks(text);
  // Only the characters of a decimal number, with `point` as its decimal point.
  std::string s;
  size_t i = 0;
  // A leading plus is dropped because from_chars rejects one; in the exponent it is accepted and
  // can stay.
  if (i < trimmed.size() && (trimmed[i] == '+' || trimmed[i] == '-')) {
    if (trimmed[i] == '-') s.push_back('-');
    ++i;
  }
  bool digits = false, seenPoint = false;
  for (; i < trimmed.size(); ++i) {
    const char c = trimmed[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      s.push_back(c);
    } else if (c == point && !seenPoint) {
      seenPoint = true;
      s.push_back('.');
    } else {
      break;
    }
  }
  // "5." and ".5" pass here, while "", "-", "." and "e5" have no mantissa digit and fail.
  if (!digits) return std::nullopt;
  if (i < trimmed.size() && (trimmed[i] == 'e' || trimmed[i] == 'E')) {
    s.push_back('e');
    ++i;
    if (i < trimmed.size() && (trimmed[i] == '+' || trimmed[i] == '-')) s.push_back(trimmed[i++]);
    bool expDigits = false;
    for (; i < trimmed.size() && trimmed[i] >= '0' && trimmed[i] <= '9'; ++i) {
      expDigits = true;
      s.push_back(trimmed[i]);
    }
    if (!expDigits) return std::nullopt;
  }
  // Anything left over rejects the whole text: "1.2.3" stops at its second point.
  if (i != trimmed.size()) return std::nullopt;

  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string DecimalNumberText(double value, char point) {
  if (value == 0) return "0";  // also -0
  char buf[40];
  // %G drops trailing zeros and turns to an exponent below 0.0001 or from 1E15 upwards.
  std::snprintf(buf, sizeof buf, "%.15G", value);
  std::string s = buf;
  const size_t e = s.find('E');
  if (e != std::string::npos) {
    // "1E+20" -> "1E20", "1.5E-07" -> "1.5E-7"
    std::string exponent = s.substr(e + 1);
    const bool negative = !exponent.empty() && exponent[0] == '-';
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) exponent.erase(0, 1);
    while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
    s = s.substr(0, e + 1) + (negative ? "-" : "") + exponent;
  }
  for (char& c : s)
    if (c == '.') c = point;
  return s;
}

std::optional<std::int32_t> ReadCharacterCode(std::string_view text) {
  if (!text.empty() && (text[0] == 'x' || text[0] == 'h' || text[0] == '#')) {
    const std::string_view digits = text.substr(1);
    // Eight digits fill all 32 bits, so "xFFFFFFFF" comes back as -1.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    std::uint32_t bits = 0;
    for (char c : digits) {
      const int d = HexDigitValue(c);
      if (d < 0) return std::nullopt;
      bits = bits * 16 + static_cast<std::uint32_t>(d);
    }
    return static_cast<std::int32_t>(bits);
  }
  // The program's integer rule, but decimal only: blanks, a sign, then digits.
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i >= text.size()) return std::nullopt;
  // Checked before TryParseInteger so that no base prefix gets through; a trailing blank fails
  // too.
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  std::int32_t value = 0;
  if (!TryParseInteger(text, value)) return std::nullopt;
  return value;
}

}  // namespace qm
