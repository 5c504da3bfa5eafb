/*
 * Turns the entries of an IniFile into plain values without changing it. The readers share only
 * the section and key names of ProfileLayout and may run in any order. A caller learns that
 * something is not stored from nullopt, from the default it passed in, or from a field left
 * untouched.
 */
#include "settings/ProfileReader.h"

#include "settings/ParameterRow.h"
#include "settings/ProfileLayout.h"

namespace qm {

std::optional<Lines> ReadParameterList(const IniFile& ini) {
  // Read as text first, because the number alone could not tell a missing count (nullopt) from a
  // stored 0 (an empty list).
  if (ini.ReadString(kSettingsSection, "ParameterCount", "").empty()) return std::nullopt;
  std::int32_t n = ini.ReadInteger(kSettingsSection, "ParameterCount", 0);
  if (n > kMaxStoredParameters) n = kMaxStoredParameters;
  Lines values;
  for (std::int32_t k = 1; k <= n; ++k)
    values.push_back(ini.ReadString(kSettingsSection, ParameterItemKey(static_cast<size_t>(k)), ""));
  return values;
}

std::int32_t ReadValueColumnWidth(const IniFile& ini, std::int32_t def) {
  return ini.ReadInteger(kSettingsSection, "SGColumnWidth1", def);
}

void ReadPlacement(const IniFile& ini, const std::string& window, WindowPlacement& placement) {
  const std::string section = PlacementSection(window);
  for (const PlacementSize& size : kPlacementSizes) {
    std::int32_t read = 0;
    if (TryParseInteger(ini.ReadString(section, window + "_" + size.Name, ""), read))
      placement.*size.Field = read;
  }
  // ParamIntMissing stands for "no such number"; any other value but 0 reads as visible.
  const std::int32_t unset = ParamIntMissing;
  const std::int32_t visible = ini.ReadInteger(section, window + "_Visible", unset);
  if (visible != unset) placement.Visible = visible != 0;
}

CheckingSettings ReadCheckingSettings(const IniFile& ini) {
  CheckingSettings settings;
  for (const CheckingKey& key : kCheckingKeys)
    settings.*key.Field = CheckingValue(key, ini.ReadString(kCheckingSection, key.Name, ""));
  return settings;
}

}  // namespace qm
