// The integer rule against a reference that reads the digits with std::from_chars, and
// the round trips a profile relies on: a number written in decimal, or its bits in hex,
// reads back as the same number; blanks before it change nothing, a stray byte after it
// makes it no number. A grid value goes through ParamAsInteger as the rule says.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "settings/ParameterTable.h"
#include "settings/SettingsGrid.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

bool Reference(std::string_view text, std::int32_t& value) {
  if (text.empty() || text.size() > 255) return false;
  std::size_t i = text.find_first_not_of(" \t");
  if (i == std::string_view::npos) return false;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  int base = 10;
  std::string_view rest = text.substr(i);
  static constexpr std::pair<std::string_view, int> kPrefixes[] = {
      {"0x", 16}, {"0X", 16}, {"$", 16}, {"x", 16}, {"X", 16}, {"%", 2}, {"&", 8}};
  for (auto [prefix, prefixBase] : kPrefixes) {
    if (rest.substr(0, prefix.size()) == prefix) {
      base = prefixBase;
      rest.remove_prefix(prefix.size());
      break;
    }
  }
  // from_chars takes no sign and no prefix of its own here: the text left must be digits.
  if (rest.empty() || rest[0] == '+' || rest[0] == '-') return false;
  std::uint64_t magnitude = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), magnitude, base);
  if (error != std::errc() || end != rest.data() + rest.size()) return false;
  const std::uint64_t limit = base != 10 ? 0xFFFFFFFFull : negative ? 0x80000000ull : 0x7FFFFFFFull;
  if (magnitude > limit) return false;
  std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
  if (negative) bits = 0u - bits;
  value = static_cast<std::int32_t>(bits);
  return true;
}

std::int32_t MustParse(const std::string& text) {
  std::int32_t v = 0;
  QM_FUZZ_CHECK(qm::TryParseInteger(text, v));
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::int32_t value = 0x5a5a5a5a, expected = 0x5a5a5a5a;
  const bool ok = qm::TryParseInteger(text, value);
  QM_FUZZ_CHECK(ok == Reference(text, expected));
  if (ok) {
    QM_FUZZ_CHECK(value == expected);
    QM_FUZZ_CHECK(MustParse(std::to_string(value)) == value);
    char hex[16];
    std::snprintf(hex, sizeof hex, "$%X", static_cast<unsigned>(value));
    QM_FUZZ_CHECK(MustParse(hex) == value);
    if (text.size() < 255) {
      QM_FUZZ_CHECK(MustParse("\t" + text) == value);
      std::int32_t ignored = 0;
      QM_FUZZ_CHECK(!qm::TryParseInteger(text + "g", ignored));
    }
  } else {
    QM_FUZZ_CHECK(value == 0x5a5a5a5a);  // a failed read leaves the target alone
  }

  // Row 3 (timeout, default 5000) holding the text.
  qm::MemoryGrid grid;
  qm::ParameterTable table(&grid);
  table.FillParameterRows(qm::DefaultParameterValues());
  table.SetParamValue(3, text);
  const std::int32_t read = table.ParamAsInteger(3);
  if (ok && value != qm::ParamIntMissing) {
    QM_FUZZ_CHECK(read == value && grid.Cell(1, 3) == text);
  } else {
    QM_FUZZ_CHECK(read == 5000 && grid.Cell(1, 3) == "5000");
  }
  return 0;
}
