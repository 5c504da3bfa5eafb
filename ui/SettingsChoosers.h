#pragma once
// The choosers of the settings grid: which dialog kinds a parameter row can name. What
// each kind is given and writes back is TFormSettings::EditCell (ui/SettingsChoosers.cpp).
#include <string>

namespace qm {

// The dialog kinds of parameter rows, compared exactly: "S", "O", "D", "C", "F", "F2", "K", "A".
bool IsChooserKind(const std::string& kind);

}  // namespace qm
