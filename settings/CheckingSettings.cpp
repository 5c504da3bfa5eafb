#include "settings/CheckingSettings.h"

#include "common/TextUtil.h"
#include "settings/ParameterRow.h"

namespace qm {

const CheckingKey* FindCheckingKey(const std::string& name) {
  for (const CheckingKey& key : kCheckingKeys)
    if (EqualsNoCase(name, key.Name)) return &key;
  return nullptr;
}

std::int32_t CheckingValue(const CheckingKey& key, const std::string& text) {
  std::int32_t value = 0;
  if (TryParseInteger(TrimBlanks(text), value) && value >= key.Lowest && value <= key.Highest) return value;
  return CheckingSettings{}.*key.Field;
}

CheckingSettings PoliteCheckingSettings() {
  CheckingSettings polite;
  ApplyPoliteSet(polite);
  return polite;
}

void ApplyPoliteSet(CheckingSettings& settings) {
  for (const CheckingKey& key : kCheckingKeys) settings.*key.Field = key.Polite;
}

bool IsPoliteSet(const CheckingSettings& settings) {
  return settings == PoliteCheckingSettings();
}

}  // namespace qm
