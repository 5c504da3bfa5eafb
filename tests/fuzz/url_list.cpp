// The URL list reader against the file rules written out plainly: byte 26 ends the
// data, LF ends a line, a line's text stops at its first CR, a final LF opens no line; a
// line's leading blanks are dropped and only a prefix of it is kept, whose length (and the
// size of the reads) the input's first two bytes choose. Each line then goes through the
// normalisation the run applies, and what the rules left unread is counted as they say.
#include <algorithm>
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

bool HasText(const std::string& piece) {
  for (const char c : piece)
    if (!qm::IsBlankByte(c)) return true;
  return false;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
    pieces.push_back(text.substr(start, end - start));
  pieces.push_back(text.substr(start));
  return pieces;
}

// What the rules leave unread: the pieces with text after a line's first CR, and the lines
// with text after the first byte 26.
qm::UnreadText ExpectedUnread(const std::string& bytes) {
  qm::UnreadText unread;
  const std::size_t endByte = bytes.find('\x1a');
  const std::string data = bytes.substr(0, endByte);
  for (const std::string& line : Split(data, '\n')) {
    const std::vector<std::string> pieces = Split(line, '\r');
    std::uint64_t dropped = 0;
    for (std::size_t k = 1; k < pieces.size(); ++k) dropped += HasText(pieces[k]) ? 1 : 0;
    unread.TextsAfterLoneCr += dropped;
    unread.LinesWithLoneCr += dropped > 0 ? 1 : 0;
  }
  if (endByte == std::string::npos) return unread;
  const std::string rest = bytes.substr(endByte + 1);
  std::int64_t lines = 0;
  for (const std::string& line : Split(rest, '\n')) lines += HasText(line) ? 1 : 0;
  if (lines == 0) return unread;
  unread.EndByteLine = 1 + static_cast<std::int64_t>(std::count(data.begin(), data.end(), '\n'));
  unread.BytesAfterEndByte = static_cast<std::int64_t>(rest.size());
  unread.LinesAfterEndByte = lines;
  return unread;
}

bool IsUpper(char c) {
  return c >= 'A' && c <= 'Z';
}

// Only blanks are cut, only case changes, and only the scheme and the host with its port
// change case: user info, path, query and fragment keep theirs.
void CheckNormalized(const std::string& line) {
  const std::string url = qm::NormalizeUrlLine(line);
  QM_FUZZ_CHECK(qm::NormalizeUrlLine(url) == url);
  std::size_t first = 0, last = line.size();
  while (first < last && qm::IsBlankByte(line[first])) ++first;
  while (last > first && qm::IsBlankByte(line[last - 1])) --last;
  const std::string trimmed = line.substr(first, last - first);
  QM_FUZZ_CHECK(url.size() == trimmed.size());
  QM_FUZZ_CHECK(qm::AsciiLower(url) == qm::AsciiLower(trimmed));

  // The scheme is the text before a "://" that no "/", "?" or "#" comes before.
  std::size_t authority = 0;
  const std::size_t sep = trimmed.find("://");
  if (sep != std::string::npos && trimmed.substr(0, sep).find_first_of("/?#") == std::string::npos)
    authority = sep + 3;
  std::size_t rest = authority;
  while (rest < trimmed.size() && trimmed[rest] != '/' && trimmed[rest] != '?' && trimmed[rest] != '#')
    ++rest;
  std::size_t host = authority;
  for (std::size_t i = authority; i < rest; ++i)
    if (trimmed[i] == '@') host = i + 1;
  for (std::size_t i = 0; i < url.size(); ++i) {
    const bool inScheme = authority > 0 && i < sep;
    const bool inHost = i >= host && i < rest;
    QM_FUZZ_CHECK(inScheme || inHost ? !IsUpper(url[i]) : url[i] == trimmed[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t kept = 1 + data[0] % 32;
  const std::size_t bufferBytes = 1 + data[1] % 16;
  const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::string path = qm::fuzz::ScratchDir() / "list.txt";
  qm::test::WriteBytes(path, bytes);

  std::vector<std::string> expected = ExpectedLines(bytes);
  qm::UrlListReader reader(kept, bufferBytes);
  reader.Open(path);
  std::size_t count = 0;
  while (reader.ReadLine()) {
    QM_FUZZ_CHECK(count < expected.size());
    const std::string& whole = expected[count++];
    std::size_t first = 0;
    while (first < whole.size() && qm::IsBlankByte(whole[first])) ++first;
    const std::string trimmed = qm::TrimBlanks(whole);
    QM_FUZZ_CHECK(reader.Line() == whole.substr(first, kept));
    QM_FUZZ_CHECK(reader.LineTooLong() == (trimmed.size() >= kept));
    QM_FUZZ_CHECK(reader.MostBytesHeld() <= kept + bufferBytes);
    if (!reader.LineTooLong())
      QM_FUZZ_CHECK(qm::NormalizeUrlLine(reader.Line()) == qm::NormalizeUrlLine(whole));
    CheckNormalized(whole);
  }
  QM_FUZZ_CHECK(count == expected.size());
  QM_FUZZ_CHECK(!reader.ReadLine());
  const qm::UnreadText unread = ExpectedUnread(bytes);
  QM_FUZZ_CHECK(reader.Unread().LinesWithLoneCr == unread.LinesWithLoneCr);
  QM_FUZZ_CHECK(reader.Unread().TextsAfterLoneCr == unread.TextsAfterLoneCr);
  QM_FUZZ_CHECK(reader.Unread().EndByteLine == unread.EndByteLine);
  QM_FUZZ_CHECK(reader.Unread().BytesAfterEndByte == unread.BytesAfterEndByte);
  QM_FUZZ_CHECK(reader.Unread().LinesAfterEndByte == unread.LinesAfterEndByte);
  return 0;
}
