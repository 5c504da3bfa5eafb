/*
 * Translates between QColor and six-digit texts with the red pair first. Reading is lenient and
 * turns bad pairs into 0, so IsColorText is the strict test.
 */
#include "ui/ColorText.h"

#include <cstdio>

#include "common/TextUtil.h"

namespace qm {

namespace {
int HexPair(const std::string& text, size_t at) {
  // A missing or half pair counts as 0: "12345" gives red 0x12, green 0x34, blue 0.
  if (at + 1 >= text.size()) return 0;
  const int hi = HexDigitValue(text[at]), lo = HexDigitValue(text[at + 1]);
  return hi < 0 || lo < 0 ? 0 : hi * 16 + lo;
}
}  // namespace

bool IsHexText(const std::string& text) {
  for (char c : text)
    if (HexDigitValue(c) < 0) return false;
  return true;
}

QColor HexTextToColor(const std::string& text) {
  return QColor(HexPair(text, 0), HexPair(text, 2), HexPair(text, 4));
}

std::string ColorToHexText(const QColor& color) {
  // Converted first, so a colour held in another model, such as HSV, is written by its RGB parts.
  const QColor rgb = color.toRgb();
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", rgb.red() & 0xFF, rgb.green() & 0xFF, rgb.blue() & 0xFF);
  return buf;
}

bool IsColorText(const std::string& text) {
  const std::string t = TrimBlanks(text);
  return t.size() == 6 && IsHexText(t);
}

}  // namespace qm
