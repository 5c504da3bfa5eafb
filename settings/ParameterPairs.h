#pragma once
// The "-parameters=" text: pairs of a row number and a value, quotes protecting the
// delimiters, applied to the parameter values a profile load produced.
#include <functional>
#include <string>
#include <string_view>

#include "common/TextUtil.h"

namespace qm {

// Splits text at the separator character and at CR and LF, outside quoted stretches
// (" or '; a doubled quote inside a stretch is text); empty pieces are dropped.
Lines SplitQuoted(const std::string& text, char separator);
// The same with a separator of several bytes (one UTF-8 character).
Lines SplitQuoted(const std::string& text, std::string_view separator);

// Applies the pairs of text to values (line k holds row k). Pairs are joined by the
// first character of pairDelimiter ("&" when it is empty), row number and value by the
// first character of nameValueDelimiter ("=" when it is empty). A pair is taken when it
// splits into exactly two parts, its row number (the integer rule) is greater than 0
// and less than the number of values, and its value, trimmed, is not "*****". A value
// that holds a line break is not taken; notice is told why.
void ApplyParameterPairs(const std::string& text, const std::string& pairDelimiter,
                         const std::string& nameValueDelimiter, Lines& values,
                         const std::function<void(const std::string&)>& notice);

}  // namespace qm
