#pragma once
// How a run treats the servers it checks, beside the numbered parameter rows: named keys
// of a profile section of their own ("Quillmark.Checking"), one line of kCheckingKeys per
// setting, so that a new one is a field, a line and its texts.
#include <cstdint>
#include <string>

namespace qm {

struct CheckingSettings {
  // Links of one host reuse the connections earlier links opened (0: one connection per
  // link, as always).
  std::int32_t KeepConnections = 0;

  bool operator==(const CheckingSettings&) const = default;
};

// One setting: its key in the profile, its field, the value the polite set gives it and
// the values it may hold (a value outside them reads as the default).
struct CheckingKey {
  const char* Name;
  std::int32_t CheckingSettings::*Field;
  std::int32_t Polite;
  std::int32_t Lowest, Highest;
};
inline constexpr CheckingKey kCheckingKeys[] = {
    {"KeepConnections", &CheckingSettings::KeepConnections, 1, 0, 1},
};

// The key named so (letter case ignored, as in the profile), or null.
const CheckingKey* FindCheckingKey(const std::string& name);
// The value the field takes from text: a default for a text that is no integer within the
// key's bounds.
std::int32_t CheckingValue(const CheckingKey& key, const std::string& text);

// The recommended set for checking sites that are not one's own: every setting at its
// polite value.
CheckingSettings PoliteCheckingSettings();
void ApplyPoliteSet(CheckingSettings& settings);
// Every setting holds its polite value.
bool IsPoliteSet(const CheckingSettings& settings);

}  // namespace qm
