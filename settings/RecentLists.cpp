/*
 * Keeps a short list of distinct file names, newest first, and moves it to and from numbered keys
 * of an IniFile. Add and Read both hold it to kMaxRecentLists entries, none empty, so Write can
 * map entry k - 1 to key k.
 */
#include "settings/RecentLists.h"

#include <algorithm>

#include "common/TextUtil.h"

namespace qm {

namespace {

std::string ListKey(std::size_t k) {
  return "List" + std::to_string(k);
}

// The reader trims values and ends them at a line break.
bool Storable(const std::string& file) {
  return !file.empty() && file.find_first_of("\r\n") == std::string::npos && TrimBlanks(file) == file;
}

}  // namespace

void RecentLists::Add(const std::string& file) {
  if (!Storable(file)) return;
  // Erasing before inserting moves a known name to the front: a, b, c becomes c, a, b when c is
  // added.
  files_.erase(std::remove(files_.begin(), files_.end(), file), files_.end());
  files_.insert(files_.begin(), file);
  if (files_.size() > kMaxRecentLists) files_.resize(kMaxRecentLists);
}

void RecentLists::Read(const IniFile& ini) {
  files_.clear();
  for (std::size_t k = 1; k <= kMaxRecentLists; ++k) {
    const std::string file = ini.ReadString(kRecentListsSection, ListKey(k), "");
    if (!file.empty() && std::find(files_.begin(), files_.end(), file) == files_.end())
      files_.push_back(file);
  }
}

bool RecentLists::Write(IniFile& ini) const {
  bool written = false;
  for (std::size_t k = 1; k <= kMaxRecentLists; ++k) {
    const bool emptied = k > files_.size();
    // With 2 entries and List1 to List4 in the file, List3 and List4 are emptied and List5 onwards
    // is not created.
    if (emptied && !ini.HasKey(kRecentListsSection, ListKey(k))) continue;
    ini.WriteString(kRecentListsSection, ListKey(k), emptied ? "" : files_[k - 1]);
    written = true;
  }
  return written;
}

}  // namespace qm
