// Profile files: read, write a few keys, save, read again. Saving without writes gives
// the file's own lines back byte for byte (CR LF ends); with writes every line that was
// not written stays as it was and in its place, a rewritten entry keeps the file's
// spelling of its key, every written key reads back its value and every other key keeps
// the value it had.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/TextUtil.h"
#include "settings/IniFile.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using qm::Lines;

struct Write {
  std::string Section, Key, Value;
};

// (section, key) in lower case: the file's rule for telling entries apart.
using EntryId = std::pair<std::string, std::string>;
EntryId IdOf(const std::string& section, const std::string& key) {
  return {qm::AsciiLower(section), qm::AsciiLower(key)};
}

// The entries of the file as a reader of the format sees them: "[name]" opens a section,
// "key=value" inside one is an entry (lines starting ';', '#' or '[' are none), the first
// entry of a key counts, a byte-order mark before the first line is no part of it.
std::map<EntryId, std::string> EntriesOf(const Lines& lines) {
  std::map<EntryId, std::string> entries;
  bool inSection = false;
  std::string section;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (i == 0 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    const std::string t = qm::TrimBlanks(line);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      inSection = true;
      section = qm::TrimBlanks(std::string_view(t).substr(1, t.size() - 2));
    } else if (inSection && !t.empty() && t[0] != ';' && t[0] != '#' && t[0] != '[' &&
               t.find('=') != std::string::npos) {
      const std::string key = qm::TrimBlanks(std::string_view(t).substr(0, t.find('=')));
      if (!key.empty())
        entries.emplace(IdOf(section, key), qm::TrimBlanks(std::string_view(t).substr(t.find('=') + 1)));
    }
  }
  return entries;
}

// Keys and sections the program writes: no line breaks, no blanks at their ends, a key
// without "=" that cannot be taken for a comment or a section.
bool Writable(const Write& w) {
  auto noBreak = [](const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; };
  return noBreak(w.Section) && noBreak(w.Key) && noBreak(w.Value) && qm::TrimBlanks(w.Section) == w.Section &&
         !w.Key.empty() && qm::TrimBlanks(w.Key) == w.Key && w.Key.find('=') == std::string::npos &&
         w.Key[0] != ';' && w.Key[0] != '#' && w.Key[0] != '[';
}

std::string Joined(const Lines& lines) {
  std::string s;
  for (const std::string& line : lines) s += line + "\r\n";
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<Write> writes(in.ConsumeIntegralInRange<std::size_t>(0, 4));
  for (Write& w : writes) {
    w.Section = in.ConsumeRandomLengthString(24);
    w.Key = in.ConsumeRandomLengthString(24);
    w.Value = in.ConsumeRandomLengthString(24);
  }
  std::erase_if(writes, [](const Write& w) { return !Writable(w); });
  const std::string bytes = in.ConsumeRemainingBytesAsString();
  const Lines original = qm::SplitTextLines(bytes);

  const std::string path = qm::fuzz::ScratchDir() / "profile.ini";
  qm::test::WriteBytes(path, bytes);
  {
    qm::IniFile ini(path);
    ini.Save();
  }
  QM_FUZZ_CHECK(qm::test::ReadBytes(path) == Joined(original));

  qm::IniFile ini(path);
  std::map<EntryId, Write> written;  // the last write of each entry
  for (const Write& w : writes) {
    ini.WriteString(w.Section, w.Key, w.Value);
    written[IdOf(w.Section, w.Key)] = w;
    QM_FUZZ_CHECK(ini.ReadString(w.Section, w.Key, "\x01") == qm::TrimBlanks(w.Value));
  }
  ini.Save();
  const Lines saved = qm::SplitTextLines(qm::test::ReadBytes(path));

  // Values: written keys read back, all others as before.
  const qm::IniFile reread(path);
  for (const auto& [id, w] : written)
    QM_FUZZ_CHECK(reread.ReadString(w.Section, w.Key, "\x01") == qm::TrimBlanks(w.Value));
  for (const auto& [id, value] : EntriesOf(original)) {
    if (!written.count(id)) QM_FUZZ_CHECK(reread.ReadString(id.first, id.second, "\x01") == value);
  }

  // Lines: the saved file is the original with written entries replaced in place and
  // new lines (entries, section headers, one blank line) inserted.
  // A written entry is its key, spelled as the file (or its first write) spelled it,
  // "=" and the value of its last write.
  auto isWrittenEntry = [&](const std::string& line) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    const std::string key = line.substr(0, eq);
    for (const auto& [id, w] : written)
      if (qm::EqualsNoCase(key, w.Key) && line.substr(eq + 1) == w.Value) return true;
    return false;
  };
  auto isInserted = [&](const std::string& line) {
    if (line.empty() || isWrittenEntry(line)) return true;
    for (const Write& w : writes)
      if (line == "[" + w.Section + "]") return true;
    return false;
  };
  auto isReplaceable = [&](const std::string& line) {
    const std::string t = qm::TrimBlanks(line);
    const std::size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    const std::string key = qm::TrimBlanks(std::string_view(t).substr(0, eq));
    for (const auto& [id, w] : written)
      if (qm::EqualsNoCase(key, w.Key)) return true;
    return false;
  };
  std::size_t i = 0, j = 0;
  while (j < saved.size()) {
    if (i < original.size() && saved[j] == original[i]) {
      ++i;
    } else if (i < original.size() && isReplaceable(original[i]) && isWrittenEntry(saved[j])) {
      // Only the value changes: the key keeps the file's spelling.
      const std::string t = qm::TrimBlanks(original[i]);
      QM_FUZZ_CHECK(saved[j].substr(0, saved[j].find('=')) ==
                    qm::TrimBlanks(std::string_view(t).substr(0, t.find('='))));
      ++i;
    } else {
      QM_FUZZ_CHECK(isInserted(saved[j]));
    }
    ++j;
  }
  QM_FUZZ_CHECK(i == original.size());
  if (writes.empty()) QM_FUZZ_CHECK(saved == original);
  return 0;
}
