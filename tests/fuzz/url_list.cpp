// The URL list reader against the file rules written out plainly: byte 26 ends the
// data, LF ends a line, a line's text stops at its first CR, a final LF opens no line.
// Each line then goes through the normalisation the run applies.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/TextUtil.h"
#include "engine/UrlListReader.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

std::vector<std::string> ExpectedLines(const std::string& bytes) {
  const std::string data = bytes.substr(0, bytes.find('\x1a'));
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < data.size()) {
    std::size_t end = data.find('\n', start);
    if (end == std::string::npos) end = data.size();
    const std::string line = data.substr(start, end - start);
    lines.push_back(line.substr(0, line.find('\r')));
    start = end + 1;
  }
  return lines;
}

void CheckNormalized(const std::string& line) {
  const std::string url = qm::NormalizeUrlLine(line);
  QM_FUZZ_CHECK(qm::NormalizeUrlLine(url) == url);
  if (url.empty()) {
    for (char c : line) QM_FUZZ_CHECK(qm::IsBlankByte(c));
    return;
  }
  QM_FUZZ_CHECK(!qm::IsBlankByte(url.front()) && !qm::IsBlankByte(url.back()));
  // A run of the line's own bytes, capitals lowered, with only blanks cut on each side.
  const std::string lowered = qm::AsciiLower(line);
  const std::size_t at = lowered.find(url);
  QM_FUZZ_CHECK(at != std::string::npos);
  for (std::size_t i = 0; i < at; ++i) QM_FUZZ_CHECK(qm::IsBlankByte(line[i]));
  for (std::size_t i = at + url.size(); i < line.size(); ++i) QM_FUZZ_CHECK(qm::IsBlankByte(line[i]));
  for (char c : url) QM_FUZZ_CHECK(!(c >= 'A' && c <= 'Z'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = qm::fuzz::ScratchDir() / "list.txt";
  qm::test::WriteBytes(path, bytes);

  std::vector<std::string> lines;
  qm::UrlListReader reader;
  reader.Open(path);
  while (!reader.AtEnd()) {
    lines.push_back(reader.ReadLine());
    QM_FUZZ_CHECK(lines.size() <= size);  // every line takes at least its LF
  }
  QM_FUZZ_CHECK(reader.AtEnd());
  QM_FUZZ_CHECK(lines == ExpectedLines(bytes));
  for (const std::string& line : lines) CheckNormalized(line);
  return 0;
}
