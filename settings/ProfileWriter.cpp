/*
 * Puts plain values into an IniFile held by the caller, under the same keys the reader looks up.
 * The functions are independent of each other, and a placement field without a value writes no
 * key.
 */
#include "settings/ProfileWriter.h"

#include "settings/ProfileLayout.h"

namespace qm {

void WriteParameterList(IniFile& ini, const Lines& values) {
  ini.WriteInteger(kSettingsSection, "ParameterCount", static_cast<std::int32_t>(values.size()));
  for (size_t k = 1; k <= values.size(); ++k)
    ini.WriteString(kSettingsSection, ParameterItemKey(k), values[k - 1]);
}

void WriteValueColumnWidth(IniFile& ini, std::int32_t width) {
  ini.WriteInteger(kSettingsSection, "SGColumnWidth1", width);
}

void WritePlacement(IniFile& ini, const std::string& window, const WindowPlacement& placement) {
  const std::string section = PlacementSection(window);
  for (const PlacementSize& size : kPlacementSizes)
    if (const auto& value = placement.*size.Field)
      ini.WriteInteger(section, window + "_" + size.Name, *value);
  if (placement.Visible) ini.WriteInteger(section, window + "_Visible", *placement.Visible ? 1 : 0);
}

void WriteCheckingSettings(IniFile& ini, const CheckingSettings& settings) {
  const CheckingSettings defaults;
  // The HasKey test matters when a setting goes back to its default: the number already in the
  // file has to be overwritten, or the next read would bring it back.
  for (const CheckingKey& key : kCheckingKeys)
    if (settings.*key.Field != defaults.*key.Field || ini.HasKey(kCheckingSection, key.Name))
      ini.WriteInteger(kCheckingSection, key.Name, settings.*key.Field);
}

}  // namespace qm
