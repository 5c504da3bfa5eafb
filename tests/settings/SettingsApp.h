#pragma once
// The settings subsystem wired to fake windows, with its program file in a temp folder.
#include <string>

#include "settings/CommandLine.h"
#include "settings/Localizer.h"
#include "settings/MessageTexts.h"
#include "settings/ParameterTable.h"
#include "settings/Profiles.h"
#include "tests/settings/FakeWindows.h"

namespace qm::test {

struct SettingsApp {
  TempDir dir;
  std::string programPath = dir / "quillmark";
  MemoryGrid grid{500};
  ParameterTable table{grid};
  MessageTexts texts;
  FakeWindows windows;
  FakeGeometry mainGeometry{"fMain", 1, 2, 300, 100, true};
  FakeGeometry aboutGeometry{"fmAbout", 3, 4, 200, 100, false};
  FakeGeometry settingsGeometry{"FormSettings", 5, 6, 400, 300, false};
  FakeDialogs dialogs;
  int busyDepth = 0;  // busy-cursor balance
  int busyCalls = 0;
  int startStopRefreshes = 0;
  SettingsHooks hooks;
  Localizer localizer{table, texts, hooks, [this] { return windows.All(); }};
  Profiles profiles{table, localizer, hooks, dialogs, programPath, [this] {
                      return std::vector<IWindowGeometry*>{&mainGeometry, &aboutGeometry, &settingsGeometry};
                    }};

  SettingsApp() {
    hooks.SetBusyCursor = [this](bool busy) {
      busyDepth += busy ? 1 : -1;
      ++busyCalls;
    };
    hooks.UpdateStartStopCaption = [this] {
      ++startStopRefreshes;
      windows.fMain.Find("miStartProcessLinksList")->SetCaption(texts.MessageText(6));
    };
  }

  // Start-up as the program runs it, with argv[0] set to the program.
  StartupResult Start(std::vector<std::string> args = {}) {
    args.insert(args.begin(), programPath);
    return ProcessCommandLine(args, profiles, localizer, texts, programPath);
  }

  std::string DefaultProfile() const { return profiles.DefaultProfileFileName(); }
  Lines Labels() const {
    Lines l;
    for (int r = 0; r < grid.RowCount(); ++r) l.push_back(grid.Cell(2, r));
    return l;
  }
  // Copies a fixture of tests/data/profiles into the temp folder.
  std::string Fixture(const std::string& name, const std::string& as) const {
    std::string target = dir / as;
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    std::filesystem::copy_file(std::string(QM_TEST_DATA_DIR) + "/profiles/" + name, target,
                               std::filesystem::copy_options::overwrite_existing);
    return target;
  }
};

}  // namespace qm::test
