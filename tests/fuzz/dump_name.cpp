// The "%[index:][-][width][.precision]s" formatter behind the dump names: it either gives
// a text or throws FormatError, a text without specifiers comes back as it is (once its
// "%" are doubled), and one specifier built from the input takes its argument, cut to the
// precision and padded to the width on the side asked for.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/LocalTime.h"
#include "engine/OutputFiles.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '%' ? std::string("%%") : std::string(1, c);
  return out;
}

void CheckOneSpecifier(FuzzedDataProvider& in, const std::vector<std::string>& args) {
  const bool withIndex = in.ConsumeBool();
  const std::size_t index = in.ConsumeIntegralInRange<std::size_t>(0, 9);
  const bool left = in.ConsumeBool();
  const bool withWidth = in.ConsumeBool();
  const std::size_t width = in.ConsumeIntegralInRange<std::size_t>(0, 300);
  const bool withPrecision = in.ConsumeBool();
  const std::size_t precision = in.ConsumeIntegralInRange<std::size_t>(0, 300);
  const std::string before = in.ConsumeRandomLengthString(16), after = in.ConsumeRandomLengthString(16);

  std::string spec = "%";
  if (withIndex) spec += std::to_string(index) + ":";
  if (left) spec += "-";
  if (withWidth) spec += std::to_string(width);
  if (withPrecision) spec += "." + std::to_string(precision);
  spec += in.ConsumeBool() ? "s" : "S";
  const std::size_t taken = withIndex ? index : 0;
  try {
    const std::string out = qm::FormatText(Escaped(before) + spec + Escaped(after), args);
    QM_FUZZ_CHECK(taken < args.size());
    std::string value = args[taken];
    if (withPrecision && value.size() > precision) value.resize(precision);
    const std::size_t padWidth = withWidth ? width : 0;
    const std::string pad(value.size() < padWidth ? padWidth - value.size() : 0, ' ');
    QM_FUZZ_CHECK(out == before + (left ? value + pad : pad + value) + after);
  } catch (const qm::FormatError&) {
    QM_FUZZ_CHECK(taken >= args.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<std::string> args(in.ConsumeIntegralInRange<std::size_t>(0, 8));
  for (std::string& arg : args) arg = in.ConsumeRandomLengthString(64);

  CheckOneSpecifier(in, args);

  const std::string literal = in.ConsumeRandomLengthString(256);
  QM_FUZZ_CHECK(qm::FormatText(Escaped(literal), args) == literal);

  // Any template: a text or a FormatError, never another failure.
  const std::string nameTemplate = in.ConsumeRandomLengthString(512);
  const std::string kind = in.ConsumeRandomLengthString(32);
  const std::string listFile = in.ConsumeRandomLengthString(128);
  const auto row = in.ConsumeIntegral<std::int32_t>();
  const auto thread = in.ConsumeIntegral<std::int32_t>();
  try {
    qm::FormatText(nameTemplate, args);
  } catch (const qm::FormatError&) {
  }
  try {
    const std::string name =
        qm::FormatDumpName(nameTemplate, "Quillmark", kind, qm::LocalTimeStamp::Now(), row, thread, listFile);
    if (nameTemplate.find('%') == std::string::npos) QM_FUZZ_CHECK(name == nameTemplate);
  } catch (const qm::FormatError&) {
    QM_FUZZ_CHECK(nameTemplate.find('%') != std::string::npos);
  }
  return 0;
}
