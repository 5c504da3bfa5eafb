#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "common/Files.h"
#include "settings/Settings.h"
#include "settings/StartupSettings.h"
#include "tests/ui/CommandsApp.h"

namespace qm {
namespace {

struct StartupCase {
  std::string Name;
  std::string Fixture;  // copied as the default profile; "" for none
  std::vector<std::string> Options;
  size_t PlacementsHeld = 0;  // window properties the profile stores
};

void PrintTo(const StartupCase& c, std::ostream* os) {
  *os << c.Name;
}

class WindowlessStartup : public ::testing::TestWithParam<StartupCase> {};

// Without any window, start-up reads the values, the rows shown and the language that the
// window's start-up reads from the same command line and profile.
TEST_P(WindowlessStartup, ReadsWhatTheWindowReads) {
  const StartupCase& c = GetParam();
  test::CommandsApp app;
  if (!c.Fixture.empty()) app.Fixture(c.Fixture, "quillmark.ini");
  ASSERT_EQ(app.Start(c.Options), StartupResult::Continue);

  StartupSettings windowless(app.ProgramPath);
  std::vector<std::string> arguments{app.ProgramPath};
  arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
  ASSERT_EQ(windowless.Read(arguments), StartupResult::Continue);

  Settings expected = app.Table.CurrentSettings();
  const Settings read = windowless.Current();
  EXPECT_EQ(read.Values, expected.Values);
  EXPECT_EQ(read.ShownRows, expected.ShownRows);
  EXPECT_EQ(read.ValueColumnWidth, expected.ValueColumnWidth);
  // The window takes each placement the profile holds; without windows the value keeps it.
  size_t held = 0;
  for (const auto& [window, placement] : read.Placements) {
    const WindowPlacement& shown = expected.Placements[window];
    for (auto field :
         {&WindowPlacement::Left, &WindowPlacement::Top, &WindowPlacement::Width, &WindowPlacement::Height})
      if (placement.*field) {
        ++held;
        EXPECT_EQ(placement.*field, shown.*field) << window;
      }
    if (placement.Visible) {
      ++held;
      EXPECT_EQ(placement.Visible, shown.Visible) << window;
    }
  }
  EXPECT_EQ(held, c.PlacementsHeld);
  EXPECT_EQ(windowless.Texts().mCurrentLocalization, app.Texts.mCurrentLocalization);
  EXPECT_EQ(windowless.Profile().ProfileFileName, app.Profile.ProfileFileName);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, WindowlessStartup,
    ::testing::Values(StartupCase{"NoProfile", "", {}},
                      StartupCase{"FrenchWithFourteenValues", "fourteen.ini", {}, 15},
                      StartupCase{"KeptValuesAndOverrides", "stars.ini", {"-parameters=4=7&5=get"}},
                      StartupCase{
                          "LanguageGivenOnTheCommandLine", "fourteen.ini", {"-parameters=1=Rus"}, 15}),
    [](const ::testing::TestParamInfo<StartupCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace qm
