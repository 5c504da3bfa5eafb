#include "settings/StartupSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/Files.h"
#include "settings/Settings.h"
#include "tests/settings/SettingsApp.h"

namespace qm {
namespace {

// The language dump of a program without windows holds the captions the window would write.
TEST(WindowlessLanguage, DumpsWhatTheWindowDumps) {
  test::SettingsApp app;
  ASSERT_EQ(app.Start({"-dump_default_language"}), StartupResult::Exit);
  const std::string dump = app.Dir / kCurrentLanguageFileName;
  const Lines byWindow = ReadTextLines(dump);
  std::filesystem::remove(dump);

  StartupSettings windowless(app.ProgramPath);
  ASSERT_EQ(windowless.Read({app.ProgramPath, "-dump_default_language"}), StartupResult::Exit);
  EXPECT_EQ(ReadTextLines(dump), byWindow);
  EXPECT_EQ(byWindow, DefaultEnglishLocalization());
}

}  // namespace
}  // namespace qm
