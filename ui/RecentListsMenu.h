#pragma once
// The main menu's "Recent Lists": one item per list, most recent first, each naming its
// list whole; the submenu is disabled while there is none.
#include <functional>
#include <string>
#include <vector>

class QMenu;

namespace qm {

void FillRecentListsMenu(QMenu* menu, const std::vector<std::string>& files,
                         const std::function<void(const std::string&)>& choose);

}  // namespace qm
