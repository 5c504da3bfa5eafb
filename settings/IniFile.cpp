#include "settings/IniFile.h"

#include <list>
#include <unordered_map>

#include "common/Files.h"
#include "settings/ParameterRow.h"

namespace qm {

// The file as its lines, so that a rewrite keeps comments, blanks and unknown lines.
// Entries and section ends are indexed once, so a profile with thousands of values
// reads and writes in linear time; list positions stay valid across inserts.
struct IniFile::Impl {
  using Pos = std::list<std::string>::iterator;

  std::list<std::string> FileLines;
  std::unordered_map<std::string, Pos> Entries;      // first entry of each section/key
  std::unordered_map<std::string, Pos> SectionTail;  // last header or entry of a section's last block

  static std::string SectionId(std::string_view section) { return AsciiLower(section); }
  static std::string EntryId(std::string_view section, std::string_view key) {
    return AsciiLower(section) + '\n' + AsciiLower(key);
  }

  // The line's text as parsed: trimmed, and without a byte-order mark on the first line.
  std::string Text(Pos at) const {
    std::string_view s = *at;
    if (at == FileLines.begin() && s.size() >= 3 && s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
    return TrimBlanks(s);
  }
  static bool SectionOf(const std::string& t, std::string& name) {
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
    name = TrimBlanks(std::string_view(t).substr(1, t.size() - 2));
    return true;
  }
  static bool EntryOf(const std::string& t, std::string& key, std::string* value) {
    if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '[') return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = TrimBlanks(std::string_view(t).substr(0, eq));
    if (key.empty()) return false;
    if (value) *value = TrimBlanks(std::string_view(t).substr(eq + 1));
    return true;
  }

  void BuildIndex() {
    bool inSection = false;  // entries before the first section belong to none
    std::string section, name;
    for (Pos at = FileLines.begin(); at != FileLines.end(); ++at) {
      const std::string t = Text(at);
      if (SectionOf(t, name)) {
        inSection = true;
        section = SectionId(name);
        SectionTail[section] = at;
      } else if (inSection && EntryOf(t, name, nullptr)) {
        Entries.emplace(EntryId(section, name), at);
        SectionTail[section] = at;
      }
    }
  }

  const Pos* Find(const std::string& section, const std::string& key) const {
    auto found = Entries.find(EntryId(section, key));
    return found == Entries.end() ? nullptr : &found->second;
  }
};

IniFile::IniFile(std::string path) : path_(std::move(path)), impl_(std::make_unique<Impl>()) {
  if (!IsExistingFile(path_)) return;
  for (std::string& line : SplitTextLines(ReadWholeFile(path_))) impl_->FileLines.push_back(std::move(line));
  impl_->BuildIndex();
}

IniFile::~IniFile() = default;
IniFile::IniFile(IniFile&&) noexcept = default;
IniFile& IniFile::operator=(IniFile&&) noexcept = default;

bool IniFile::HasKey(const std::string& section, const std::string& key) const {
  return impl_->Find(section, key) != nullptr;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& def) const {
  const Impl::Pos* at = impl_->Find(section, key);
  if (!at) return def;
  std::string name, value;
  impl_->EntryOf(impl_->Text(*at), name, &value);
  return value;
}

std::int32_t IniFile::ReadInteger(const std::string& section, const std::string& key,
                                  std::int32_t def) const {
  // A missing key reads as "", which is no integer either.
  std::int32_t value = 0;
  return TryParseInteger(ReadString(section, key, ""), value) ? value : def;
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  Impl& f = *impl_;
  if (const Impl::Pos* at = f.Find(section, key)) {
    // Only the value changes: the key keeps the spelling the file gave it.
    std::string spelled;
    f.EntryOf(f.Text(*at), spelled, nullptr);
    **at = spelled + "=" + value;
    return;
  }
  std::string entry = key + "=" + value;
  // New key: after the last entry (or the header) of the last block of that section.
  const std::string id = Impl::SectionId(section);
  Impl::Pos tail;
  if (auto known = f.SectionTail.find(id); known != f.SectionTail.end()) {
    tail = f.FileLines.insert(std::next(known->second), std::move(entry));
  } else {
    if (!f.FileLines.empty() && !TrimBlanks(f.FileLines.back()).empty()) f.FileLines.emplace_back();
    f.FileLines.push_back("[" + section + "]");
    tail = f.FileLines.insert(f.FileLines.end(), std::move(entry));
  }
  f.SectionTail[id] = tail;
  f.Entries.emplace(Impl::EntryId(section, key), tail);
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, std::int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::Save() const {
  WriteTextFile(path_, Lines(impl_->FileLines.begin(), impl_->FileLines.end()));
}

}  // namespace qm
