#pragma once
// Colour texts RRGGBB of the settings grid.
#include <QColor>
#include <string>

namespace qm {

// Every character a hex digit, either case (an empty text counts as true).
bool IsHexText(const std::string& text);
// Pairs 1-2, 3-4, 5-6 give red, green, blue; a pair that is no hex number gives 0.
QColor HexTextToColor(const std::string& text);
// RRGGBB, upper-case digits.
std::string ColorToHexText(const QColor& color);
// The trimmed text when it is a 6-digit colour text.
bool IsColorText(const std::string& text);

}  // namespace qm
