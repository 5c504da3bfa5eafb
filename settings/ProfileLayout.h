#pragma once
// Where a profile keeps what: the settings window's section with the parameter list and the
// value column's width, a section per placed window, and the text the resets write.
#include <cstdint>
#include <optional>
#include <string>

#include "common/TextUtil.h"
#include "settings/Settings.h"

namespace qm {

inline constexpr const char* kSettingsSection = "TApplication.FormSettings";
// The window's recent lists (settings/RecentLists), in a section of their own.
inline constexpr const char* kRecentListsSection = "Quillmark.RecentLists";
// The checking settings' named keys (settings/CheckingSettings).
inline constexpr const char* kCheckingSection = "Quillmark.Checking";

// The windows that keep their placement, in the application's window order.
inline constexpr const char* kPlacedWindows[] = {"fMain", "fmAbout", "FormSettings"};
inline constexpr const char* kSettingsWindow = "FormSettings";

// A window's sizes and position in the order they are read and written, each under the
// key window name + "_" + Name; "Visible" follows them.
struct PlacementSize {
  const char* Name;
  std::optional<std::int32_t> WindowPlacement::*Field;
};
inline constexpr PlacementSize kPlacementSizes[] = {
    {"Height", &WindowPlacement::Height},
    {"Left", &WindowPlacement::Left},
    {"Top", &WindowPlacement::Top},
    {"Width", &WindowPlacement::Width},
};

// More stored values than this are not read: a damaged count must not fill memory.
inline constexpr std::int32_t kMaxStoredParameters = 10000;

// "TApplication." and the window's name.
inline std::string PlacementSection(const std::string& window) {
  return "TApplication." + window;
}

inline std::string ParameterItemKey(size_t k) {
  return "ParameterItem" + std::to_string(k);
}

// The whole file the window and profile resets write (the settings window's mDefaultIPS).
inline Lines DefaultProfileText() {
  return {"[TApplication.fMain]",
          "fMain_Height=200",
          "fMain_Left=10",
          "fMain_Top=10",
          "fMain_Width=500",
          "fMain_Visible=1",
          "",
          "[TApplication.FormSettings]",
          "SGColumnWidth1=100",
          "FormSettings_Height=160",
          "FormSettings_Left=10",
          "FormSettings_Top=250",
          "FormSettings_Width=500",
          "FormSettings_Visible=0"};
}

}  // namespace qm
