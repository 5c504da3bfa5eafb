#include "settings/ParameterPairs.h"

#include <cstdint>
#include <vector>

#include "settings/ParameterRow.h"

namespace qm {

Lines SplitQuoted(const std::string& text, char separator) {
  return SplitQuoted(text, std::string_view(&separator, 1));
}

Lines SplitQuoted(const std::string& text, std::string_view separator) {
  Lines pieces;
  std::string current;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Only the mark that opened a stretch can close it; left unclosed, it takes in the rest of the
    // text, line breaks included.
    if (quote) {
      current += c;
      if (c == quote) {
        // Split at "&", the text "a""&b"&c gives "a""&b" and c: the doubled mark does not close
        // the stretch.
        if (i + 1 < text.size() && text[i + 1] == quote) {
          current += quote;
          ++i;
        } else {
          quote = 0;
        }
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
      current += c;
    } else if (c == '\r' || c == '\n') {
      if (!current.empty()) pieces.push_back(std::move(current));
      current.clear();
    } else if (!separator.empty() && text.compare(i, separator.size(), separator) == 0) {
      if (!current.empty()) pieces.push_back(std::move(current));
      current.clear();
      // Stops on the separator's last byte; the loop's own step moves past it.
      i += separator.size() - 1;
    } else {
      current += c;
    }
  }
  if (!current.empty()) pieces.push_back(std::move(current));
  return pieces;
}

void ApplyParameterPairs(const std::string& text, const std::string& pairDelimiter,
                         const std::string& nameValueDelimiter, Lines& values,
                         const std::function<void(const std::string&)>& notice) {
  // The first character of each delimiter, which may take several bytes.
  const std::vector<std::string> pair = Utf8Characters(pairDelimiter);
  const std::vector<std::string> nameValue = Utf8Characters(nameValueDelimiter);
  const std::string pairSep = pair.empty() ? "&" : pair[0];
  const std::string nameSep = nameValue.empty() ? "=" : nameValue[0];
  for (const std::string& piece : SplitQuoted(text, pairSep)) {
    Lines parts = SplitQuoted(piece, nameSep);
    // "3=2000&5=GET" sets rows 3 and 5. "4=" yields one part and "5=a=b" three, so neither is
    // applied.
    if (parts.size() != 2) continue;
    std::int32_t index = 0;
    if (!TryParseInteger(parts[0], index)) index = 0;
    if (index <= 0 || static_cast<size_t>(index) >= values.size() || TrimBlanks(parts[1]) == kNotStoredValue)
      continue;
    // A line break would be written raw into the profile and start new lines there.
    if (parts[1].find_first_of("\r\n") != std::string::npos) {
      notice("-parameters=: the value for row " + std::to_string(index) +
             " holds a line break and is not applied");
      continue;
    }
    values[static_cast<size_t>(index)] = parts[1];
  }
}

}  // namespace qm
