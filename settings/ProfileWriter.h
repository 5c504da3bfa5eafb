#pragma once
// Plain values written into the entries of a profile; every other line of the file stays
// as it was (settings/IniFile). The caller saves the file.
#include <cstdint>
#include <string>

#include "common/TextUtil.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"

namespace qm {

// ParameterCount and the ParameterItem entries 1 to n; items above n that the file holds
// stay, unread.
void WriteParameterList(IniFile& ini, const Lines& values);

void WriteValueColumnWidth(IniFile& ini, std::int32_t width);

// The fields the placement holds, under the window's section ("Visible" as 1 or 0).
void WritePlacement(IniFile& ini, const std::string& window, const WindowPlacement& placement);

// A checking key is written when it differs from its default or the file holds it already,
// so a profile that never had one stays as it was.
void WriteCheckingSettings(IniFile& ini, const CheckingSettings& settings);

}  // namespace qm
