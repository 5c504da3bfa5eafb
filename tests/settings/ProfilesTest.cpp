#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/Files.h"
#include "settings/IniFile.h"
#include "tests/settings/GridValues.h"
#include "tests/settings/SettingsApp.h"

namespace qm::test {
namespace {

TEST(Profiles, StarredValuesKeepTheStagedValueNotTheGridEdit) {
  SettingsApp app;
  app.Fixture("stars.ini", "quillmark.ini");
  app.Start();
  EXPECT_EQ(app.Grid.Cell(1, 2), "list.txt");  // stored blanks are lost
  EXPECT_EQ(app.Grid.Cell(1, 3), "5000");
  EXPECT_EQ(app.Grid.Cell(1, 4), "10");
  EXPECT_EQ(app.Grid.Cell(1, 5), "POST");
  // Both edits go to the grid alone. After the reload the values from before are back, so they
  // came from the staged list and not from the cells.
  app.Table.SetParamValue(3, "777");
  app.Table.SetParamValue(5, "GET");
  app.Profile.LoadProfile("", true, "", "", "");
  EXPECT_EQ(app.Grid.Cell(1, 3), "5000");
  EXPECT_EQ(app.Grid.Cell(1, 5), "POST");
}

// A damaged count reads a bounded number of values instead of filling memory, and a
// profile that really stores that many values still loads and saves all of them.
TEST(Profiles, HugeParameterCountIsBounded) {
  // The file claims over two billion values and holds 10001. Reading stops at 10000, which fixes
  // both the number of rows and the last value seen.
  SettingsApp app;
  app.Start();
  Lines text{"[TApplication.FormSettings]", "ParameterCount=2147483647"};
  // Item 2 is the language row, so it gets a real code; the others carry their own number, which
  // lets a shift by one be noticed.
  for (int k = 1; k <= 10001; ++k)
    text.push_back("ParameterItem" + std::to_string(k) + "=" + (k == 2 ? "Fre" : "v" + std::to_string(k)));
  const std::string file = app.Dir / "p.ini";
  WriteTextFile(file, text);
  app.Profile.LoadProfile(file, false, "", "", "");
  ASSERT_EQ(app.Grid.RowCount(), 10000);
  EXPECT_EQ(app.Grid.Cell(1, 1), "Fre");
  // Row 9999 holds item 10000, the last one within the bound.
  EXPECT_EQ(app.Grid.Cell(1, 9999), "v10000");

  app.Grid.SetCell(1, 9998, "edited");
  app.Profile.SaveProfile(file);
  IniFile ini(file);
  EXPECT_EQ(ini.ReadInteger(kFS, "ParameterCount", -1), 10000);
  EXPECT_EQ(ini.ReadString(kFS, "ParameterItem9999", ""), "edited");
  // The save writes the items it counted and touches nothing beyond them, so the item past the
  // bound keeps its text in the file.
  EXPECT_EQ(ini.ReadString(kFS, "ParameterItem10001", ""), "v10001");
}

// A language with fewer labels than rows shrinks the grid; the rows it drops, the language
// row included, keep their values through a save and the next start.
TEST(Profiles, RowsDroppedByALanguageFileKeepTheirValues) {
  SettingsApp app;
  app.Fixture("fourteen.ini", "quillmark.ini");
  Lines text = DefaultEnglishLocalization();
  text.erase(text.begin() + 10, text.begin() + 17);  // only the header label is left...
  text.insert(text.end(), 7, "");                    // ...and the file keeps 75 lines
  const std::string file = app.Dir / "one.lng";
  WriteTextFile(file, text);
  // The option sets row 1 to the language file while starting. That language has one label, so it
  // then removes the very row that names it.
  app.Start({"-parameters=1=" + file});
  ASSERT_EQ(app.Grid.RowCount(), 1);
  app.Profile.SaveProfile("");

  SettingsApp next;
  // The second program starts from a copy of the saved profile, so whatever it knows about the
  // dropped rows must have come from the file.
  std::filesystem::copy_file(app.DefaultProfile(), next.DefaultProfile());
  next.Start();
  // A single row proves that the language was found again, although its name was outside the grid
  // when the profile was saved.
  EXPECT_EQ(next.Grid.RowCount(), 1);
  IniFile ini(next.DefaultProfile());
  EXPECT_EQ(ini.ReadInteger(kFS, "ParameterCount", -1), 14);
  EXPECT_EQ(ini.ReadString(kFS, "ParameterItem2", ""), file);
  // Saving once more checks that values which were never visible in this run survive too; the
  // counts and items are read from the file again.
  next.Profile.SaveProfile("");
  IniFile again(next.DefaultProfile());
  EXPECT_EQ(again.ReadInteger(kFS, "ParameterCount", -1), 14);
  EXPECT_EQ(again.ReadString(kFS, "ParameterItem4", ""), "2500");
  EXPECT_EQ(again.ReadString(kFS, "ParameterItem9", ""), "dump-%2:s.txt");

  // A language with all labels brings the values back into the grid.
  next.Lang.SetLanguage("Eng");
  ASSERT_EQ(next.Grid.RowCount(), 8);
  // Row 1 takes the new language code, while rows 2 and 7 show the values kept through two saves.
  EXPECT_EQ(next.Grid.Cell(1, 1), "Eng");
  EXPECT_EQ(next.Grid.Cell(1, 2), "links.txt");
  EXPECT_EQ(next.Grid.Cell(1, 7), "10");
}

// The width the user gives the value column is the one saved, and the one a profile without
// a stored width keeps.
TEST(Profiles, TheValueColumnKeepsTheWidthTheUserGaveIt) {
  SettingsApp app;
  app.Start();
  app.Grid.SetColWidth(1, 77);
  app.Profile.SaveProfile("");
  EXPECT_EQ(IniFile(app.DefaultProfile()).ReadInteger(kFS, "SGColumnWidth1", -1), 77);

  app.Grid.SetColWidth(1, 66);
  app.Profile.LoadProfile(app.Fixture("stars.ini", "stars.ini"), true, "", "", "");
  EXPECT_EQ(app.Grid.ColWidth(1), 66);
  app.Profile.LoadProfile(app.DefaultProfile(), true, "", "", "");
  EXPECT_EQ(app.Grid.ColWidth(1), 77);
}

// Without any window the placements and the column width a profile holds travel in the
// Settings value from a load to a save; a placement nobody gave is not written.
TEST(Profiles, WithoutWindowsPlacementsAndWidthTravelInTheValue) {
  TempDir dir;
  ParameterTable table;
  MessageTexts texts;
  SettingsHooks hooks;
  Localizer lang(table, texts, hooks);
  Profiles profile(table, lang, hooks, dir / "quillmark");
  std::filesystem::copy_file(std::string(QM_TEST_DATA_DIR) + "/profiles/fourteen.ini", dir / "in.ini");
  profile.LoadProfile(dir / "in.ini", true, "", "", "");

  Settings read = table.CurrentSettings();
  EXPECT_EQ(read.ValueColumnWidth, 120);
  const WindowPlacement& main = read.Placements["fMain"];
  EXPECT_EQ(main.Left, 40);
  EXPECT_EQ(main.Height, 321);
  EXPECT_EQ(main.Visible, true);
  EXPECT_EQ(read.Placements["fmAbout"].Visible, false);
  EXPECT_EQ(read.Placements["FormSettings"].Width, 450);

  profile.SaveProfile(dir / "out.ini");
  IniFile out(dir / "out.ini");
  EXPECT_EQ(out.ReadInteger("TApplication.fMain", "fMain_Top", -1), 50);
  EXPECT_EQ(out.ReadString("TApplication.fmAbout", "fmAbout_Visible", ""), "0");
  EXPECT_EQ(out.ReadInteger(kFS, "FormSettings_Height", -1), 200);
  EXPECT_EQ(out.ReadInteger(kFS, "SGColumnWidth1", -1), 120);
  EXPECT_EQ(out.ReadInteger(kFS, "ParameterCount", -1), 14);
  EXPECT_EQ(out.ReadString(kFS, "ParameterItem11", ""), "ten");

  ParameterTable freshTable;
  Localizer freshLang(freshTable, texts, hooks);
  Profiles fresh(freshTable, freshLang, hooks, dir / "quillmark");
  fresh.LoadProfile(dir / "missing.ini", true, "", "", "");
  fresh.SaveProfile(dir / "defaults.ini");
  const std::string bytes = ReadBytes(dir / "defaults.ini");
  EXPECT_EQ(bytes.find("fMain"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("FormSettings_"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("SGColumnWidth1=150\r\n"), std::string::npos) << bytes;
}

// A profile that never had a checking setting is saved as it always was; a setting that
// leaves its default adds its own lines alone, and the lines typed into the section by
// hand stay when the setting is written again.
TEST(Profiles, TheCheckingSectionIsWrittenOnlyOnceItHoldsSomething) {
  SettingsApp app;
  const std::string file = app.Fixture("hand_edited.ini", "quillmark.ini");
  app.Start();
  app.Profile.SaveProfile("");
  const std::string saved = ReadBytes(file);
  EXPECT_EQ(saved.find("Checking"), std::string::npos) << saved;

  app.Table.Checking().KeepConnections = 1;
  app.Profile.SaveProfile("");
  EXPECT_EQ(ReadBytes(file), saved + "\r\n[Quillmark.Checking]\r\nKeepConnections=1\r\n");

  const std::string handMade = "[quillmark.checking]\r\n; kept by hand\r\nkeepconnections = 1\r\nLater=7\r\n";
  WriteBytes(file, handMade + saved);
  app.Table.Checking() = {};
  app.Profile.LoadProfile("", true, "", "", "");
  EXPECT_EQ(app.Table.Checking().KeepConnections, 1);
  EXPECT_EQ(app.Table.CurrentSettings().Checking.KeepConnections, 1);
  app.Table.Checking().KeepConnections = 0;
  app.Profile.SaveProfile("");
  EXPECT_EQ(ReadBytes(file),
            "[quillmark.checking]\r\n; kept by hand\r\nkeepconnections=0\r\nLater=7\r\n" + saved);

  // A profile without the section holds the defaults.
  app.Table.Checking().KeepConnections = 1;
  app.Profile.LoadProfile(app.Fixture("fourteen.ini", "other.ini"), false, "", "", "");
  EXPECT_EQ(app.Table.Checking(), CheckingSettings{});
}

TEST(Profiles, ResetSettingsOnlyGivesEightDefaultRowsInEnglish) {
  SettingsApp app;
  app.Fixture("fourteen.ini", "quillmark.ini");
  app.Start();
  app.Profile.ResetSettingsOnly();
  EXPECT_EQ(Values(app), DefaultsUpTo(8));
  EXPECT_EQ(app.Labels(), DefaultParameterLabels());
  // The reset fills the grid without passing through the staged list, which still holds the
  // language read at the start.
  EXPECT_EQ(app.Table.mCurrentValues[1], "Fre");  // staging list untouched
}

}  // namespace
}  // namespace qm::test
