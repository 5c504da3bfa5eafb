#pragma once
// The settings subsystem wired to the windows' caption trees and a grid, with its program
// file in a temp folder; the placements are the value's alone.
#include <string>

#include "settings/CommandLine.h"
#include "settings/Localizer.h"
#include "settings/MessageTexts.h"
#include "settings/ParameterTable.h"
#include "settings/Profiles.h"
#include "tests/settings/FakeWindows.h"

namespace qm::test {

struct SettingsApp {
  TempDir Dir;
  std::string ProgramPath = Dir / "quillmark";
  MemoryGrid Grid{500};
  ParameterTable Table{&Grid};
  MessageTexts Texts;
  FakeWindows Windows;
  int StartStopRefreshes = 0;
  SettingsHooks Hooks;
  Localizer Lang{Table, Texts, Hooks, [this] { return Windows.All(); }};
  Profiles Profile{Table, Lang, Hooks, ProgramPath};

  SettingsApp() {
    Hooks.UpdateStartStopCaption = [this] {
      ++StartStopRefreshes;
      Windows.fMain.Find("miStartProcessLinksList")->SetCaption(Texts.MessageText(6));
    };
  }

  // Start-up as the program runs it, with argv[0] set to the program.
  StartupResult Start(std::vector<std::string> args = {}) {
    args.insert(args.begin(), ProgramPath);
    return ProcessCommandLine(args, Profile, Lang, Texts);
  }

  std::string DefaultProfile() const { return Profile.DefaultProfileFileName(); }
  Lines Labels() const {
    Lines l;
    for (int r = 0; r < Grid.RowCount(); ++r) l.push_back(Grid.Cell(2, r));
    return l;
  }
  // Copies a fixture of tests/data/profiles into the temp folder.
  std::string Fixture(const std::string& name, const std::string& as) const {
    std::string target = Dir / as;
    // copy_file creates no folders, so this lets the target name include a subfolder.
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    std::filesystem::copy_file(std::string(QM_TEST_DATA_DIR) + "/profiles/" + name, target,
                               std::filesystem::copy_options::overwrite_existing);
    return target;
  }
};

}  // namespace qm::test
