#pragma once
// The lists the window ran or opened last, most recent first, kept in the profile's own
// section ("Quillmark.RecentLists": List1 to List10) apart from the parameter rows.
#include <string>
#include <vector>

#include "settings/IniFile.h"
#include "settings/ProfileLayout.h"

namespace qm {

inline constexpr std::size_t kMaxRecentLists = 10;

class RecentLists {
 public:
  const std::vector<std::string>& Files() const { return files_; }

  // Puts file first; an earlier entry of the same name goes, and so does the oldest one
  // beyond ten. A name an INI line cannot hold (empty, a line break, blanks around it)
  // is not kept.
  void Add(const std::string& file);

  // Replaces the entries by those the file holds, in key order; empty and repeated ones
  // are skipped.
  void Read(const IniFile& ini);
  // List1 to Listn; a key of the file beyond n is emptied. A file without the section
  // gets none while there is no entry, so it stays as it was. False when nothing was
  // written.
  bool Write(IniFile& ini) const;

 private:
  std::vector<std::string> files_;
};

}  // namespace qm
