#pragma once
// The entries of a profile read into plain values: the parameter list and the value
// column's width of the settings window's section, and a window's placement.
#include <cstdint>
#include <optional>
#include <string>

#include "common/TextUtil.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"

namespace qm {

// The ParameterItem entries 1 to ParameterCount (a missing one reads as ""), at most
// kMaxStoredParameters; none at all for a count that is no positive number. nullopt when
// the file has no ParameterCount, or an empty one: the defaults then hold.
std::optional<Lines> ReadParameterList(const IniFile& ini);

// "SGColumnWidth1", or def.
std::int32_t ReadValueColumnWidth(const IniFile& ini, std::int32_t def);

// Each property the window's section stores replaces its field; a missing key, or one
// that holds no integer, leaves the field as it was.
void ReadPlacement(const IniFile& ini, const std::string& window, WindowPlacement& placement);

// The checking section's keys; a missing key, or a value it may not hold, reads as the
// setting's default.
CheckingSettings ReadCheckingSettings(const IniFile& ini);

}  // namespace qm
