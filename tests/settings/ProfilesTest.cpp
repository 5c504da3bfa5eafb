#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>

#include "common/Files.h"
#include "settings/IniFile.h"
#include "tests/settings/SettingsApp.h"

namespace qm::test {
namespace {

constexpr const char* kFS = "TApplication.FormSettings";

// The values the settings grid shows.
Lines Values(const SettingsApp& app) {
  Lines values;
  for (int row = 0; row < app.Grid.RowCount(); ++row) values.push_back(app.Grid.Cell(1, row));
  return values;
}

Lines DefaultsUpTo(size_t n) {
  const Lines& d = DefaultParameterValues();
  return Lines(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(n));
}

// Runs f with writes limited to the first `bytes` bytes of any file, so a write fails
// half-way; the limit is lifted again however f ends.
template <class F>
void UnderFileSizeLimit(rlim_t bytes, F f) {
  struct Limit {
    explicit Limit(rlim_t bytes) : Handler(std::signal(SIGXFSZ, SIG_IGN)) {
      ::getrlimit(RLIMIT_FSIZE, &Old);
      rlimit small = Old;
      small.rlim_cur = bytes;
      ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~Limit() {
      ::setrlimit(RLIMIT_FSIZE, &Old);
      std::signal(SIGXFSZ, Handler);
    }
    void (*Handler)(int);
    rlimit Old{};
  } limit(bytes);
  f();
}

TEST(Profiles, FirstStartWithoutProfileUsesDefaultsAndCloseWritesTheProfile) {
  SettingsApp app;
  ASSERT_EQ(app.Start(), StartupResult::Continue);
  EXPECT_EQ(app.Profile.ProfileFileName, app.Dir / "quillmark.ini");
  EXPECT_EQ(Values(app), DefaultsUpTo(8));
  EXPECT_EQ(app.Labels(), DefaultParameterLabels());
  EXPECT_EQ(app.Grid.ColWidth(1), 150);
  EXPECT_EQ(app.SettingsGeometry.Height(), 8 * (MemoryGrid::kDefaultRowHeight + 1) + 28);
  EXPECT_EQ(app.Profile.SettingsStorage().FileName, "");
  EXPECT_EQ(app.BusyDepth, 0);
  EXPECT_FALSE(IsExistingFile(app.DefaultProfile()));

  app.MainGeometry.Place(11, 22, 333, 444, true);
  app.Profile.SaveProfile("");  // the main window's close
  const std::string bytes = ReadBytes(app.DefaultProfile());
  EXPECT_EQ(bytes.find("\n"), bytes.find("\r\n") + 1);
  EXPECT_EQ(bytes.find("\r\n\n"), std::string::npos);
  IniFile ini(app.DefaultProfile());
  EXPECT_EQ(ini.ReadInteger("TApplication.fMain", "fMain_Left", -1), 11);
  EXPECT_EQ(ini.ReadInteger("TApplication.fMain", "fMain_Height", -1), 444);
  EXPECT_EQ(ini.ReadString("TApplication.fMain", "fMain_Visible", ""), "1");
  EXPECT_EQ(ini.ReadString("TApplication.fmAbout", "fmAbout_Visible", ""), "0");
  EXPECT_TRUE(ini.HasKey(kFS, "FormSettings_Width"));
  EXPECT_EQ(ini.ReadInteger(kFS, "SGColumnWidth1", -1), 150);
  // Rows 8 to 13 are outside the grid, but their values are part of the profile.
  EXPECT_EQ(ini.ReadInteger(kFS, "ParameterCount", -1), 14);
  EXPECT_EQ(ini.ReadString(kFS, "ParameterItem2", ""), "Eng");
  EXPECT_EQ(ini.ReadString(kFS, "ParameterItem8", ""), "0");
  EXPECT_EQ(ini.ReadString(kFS, "ParameterItem9", ""), "%2:s.txt");
  EXPECT_FALSE(ini.HasKey(kFS, "ParameterItem15"));
  EXPECT_EQ(app.Profile.SettingsStorage().FileName, app.DefaultProfile());
}

TEST(Profiles, StarredValuesKeepTheStagedValueNotTheGridEdit) {
  SettingsApp app;
  app.Fixture("stars.ini", "quillmark.ini");
  app.Start();
  EXPECT_EQ(app.Grid.Cell(1, 2), "list.txt");  // stored blanks are lost
  EXPECT_EQ(app.Grid.Cell(1, 3), "5000");
  EXPECT_EQ(app.Grid.Cell(1, 4), "10");
  EXPECT_EQ(app.Grid.Cell(1, 5), "POST");
  app.Table.SetParamValue(3, "777");
  app.Table.SetParamValue(5, "GET");
  app.Profile.LoadProfile("", true, "", "", "");
  EXPECT_EQ(app.Grid.Cell(1, 3), "5000");
  EXPECT_EQ(app.Grid.Cell(1, 5), "POST");
}

// "Load Settings Only" of profiles with every kind of ParameterCount, with a row-3 pair
// that only applies when values were read.
TEST(Profiles, ParameterCountDecidesTheValuesRead) {
  struct Case {
    const char* Fixture;
    int Rows;
    std::string Row1, Row3;
  } cases[] = {
      {"count_missing.ini", 14, "Eng", "9999"}, {"count_three.ini", 3, "Eng", ""},
      {"count_zero.ini", 8, "Eng", "5000"},     {"count_word.ini", 8, "Eng", "5000"},
      {"count_negative.ini", 8, "Eng", "5000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Fixture);
    SettingsApp app;
    app.Start();
    app.Table.SetParamValue(1, "Rus");
    const std::string file = app.Fixture(c.Fixture, "p.ini");
    app.Profile.LoadProfile(file, false, "3=9999", "&", "=");
    ASSERT_EQ(app.Grid.RowCount(), c.Rows);
    EXPECT_EQ(app.Grid.Cell(1, 1), c.Row1);
    if (c.Rows > 3) {
      EXPECT_EQ(app.Grid.Cell(1, 3), c.Row3);
    }
    if (c.Rows == 3) {
      EXPECT_EQ(app.Grid.Cell(1, 2), "three.txt");
    }
    if (c.Rows == 8) {
      EXPECT_EQ(app.Labels(), DefaultParameterLabels());
    }
    EXPECT_EQ(app.Profile.SettingsStorage().FileName, "");
  }
}

// A damaged count reads a bounded number of values instead of filling memory, and a
// profile that really stores that many values still loads and saves all of them.
TEST(Profiles, HugeParameterCountIsBounded) {
  SettingsApp app;
  app.Start();
  Lines text{"[TApplication.FormSettings]", "ParameterCount=2147483647"};
  for (int k = 1; k <= 10001; ++k)
    text.push_back("ParameterItem" + std::to_string(k) + "=" + (k == 2 ? "Fre" : "v" + std::to_string(k)));
  const std::string file = app.Dir / "p.ini";
  WriteTextFile(file, text);
  app.Profile.LoadProfile(file, false, "", "", "");
  ASSERT_EQ(app.Grid.RowCount(), 10000);
  EXPECT_EQ(app.Grid.Cell(1, 1), "Fre");
  EXPECT_EQ(app.Grid.Cell(1, 9999), "v10000");

  app.Grid.SetCell(1, 9998, "edited");
  app.Profile.SaveProfile(file);
  IniFile ini(file);
  EXPECT_EQ(ini.ReadInteger(kFS, "ParameterCount", -1), 10000);
  EXPECT_EQ(ini.ReadString(kFS, "ParameterItem9999", ""), "edited");
  EXPECT_EQ(ini.ReadString(kFS, "ParameterItem10001", ""), "v10001");
}

TEST(Profiles, FourteenStoredValuesAreAllSavedAgain) {
  SettingsApp app;
  app.Fixture("fourteen.ini", "quillmark.ini");
  app.Start();
  EXPECT_EQ(app.Grid.RowCount(), 8);
  EXPECT_EQ(app.Grid.Cell(1, 1), "Fre");
  EXPECT_EQ(app.Windows.fMain.Find("miExit")->Caption(), "Sortie");
  EXPECT_EQ(app.MainGeometry.State(), (std::vector<int>{40, 50, 640, 321, 1}));
  EXPECT_EQ(app.SettingsGeometry.State(), (std::vector<int>{60, 70, 450, 200, 1}));
  EXPECT_EQ(app.AboutGeometry.State(), (std::vector<int>{80, 90, 210, 90, 0}));
  EXPECT_EQ(app.Grid.ColWidth(1), 120);
  EXPECT_EQ(app.Table.ParamAsInteger(11), ParamIntMissing);

  // Rows 8 to 13 are hidden by the language, not deleted: a switch and a save keep them.
  app.Lang.SetLanguage("Eng");
  app.Profile.SaveProfile("");
  IniFile ini(app.DefaultProfile());
  EXPECT_EQ(ini.ReadInteger(kFS, "ParameterCount", -1), 14);
  EXPECT_EQ(ini.ReadString(kFS, "ParameterItem2", ""), "Eng");
  EXPECT_EQ(ini.ReadString(kFS, "ParameterItem9", ""), "dump-%2:s.txt");
  EXPECT_EQ(ini.ReadString(kFS, "ParameterItem12", ""), "1");
  EXPECT_EQ(ini.ReadString(kFS, "ParameterItem14", ""), "0");

  // Settings only, from a file holding 14 values: rows 8 to 13 come into the grid.
  const std::string full = app.Fixture("fourteen.ini", "full.ini");
  app.Profile.LoadProfile(full, false, "", "", "");
  ASSERT_EQ(app.Grid.RowCount(), 14);
  EXPECT_EQ(app.Table.ParamAsInteger(11), 1);
  EXPECT_EQ(app.Grid.Cell(2, 11), "");

  // An edit of a row that a language then hides is saved too.
  app.Table.SetParamValue(12, "0");
  app.Lang.SetLanguage("Rus");
  ASSERT_EQ(app.Grid.RowCount(), 8);
  app.Profile.SaveProfile("");
  EXPECT_EQ(IniFile(app.DefaultProfile()).ReadString(kFS, "ParameterItem13", ""), "0");

  // Saving 8 values into a file that held 14 leaves its items 9 to 14 in place.
  WriteTextFile(app.Dir / "eight.ini",
                {"[TApplication.FormSettings]", "ParameterCount=8", "ParameterItem2=Eng"});
  app.Profile.LoadProfile(app.Dir / "eight.ini", false, "", "", "");
  app.Profile.SaveProfile(full);
  IniFile saved(full);
  EXPECT_EQ(saved.ReadInteger(kFS, "ParameterCount", -1), 8);
  EXPECT_EQ(saved.ReadString(kFS, "ParameterItem9", ""), "dump-%2:s.txt");
  app.Profile.LoadProfile(full, false, "", "", "");
  EXPECT_EQ(app.Grid.RowCount(), 8);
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
  app.Start({"-parameters=1=" + file});
  ASSERT_EQ(app.Grid.RowCount(), 1);
  app.Profile.SaveProfile("");

  SettingsApp next;
  std::filesystem::copy_file(app.DefaultProfile(), next.DefaultProfile());
  next.Start();
  EXPECT_EQ(next.Grid.RowCount(), 1);
  IniFile ini(next.DefaultProfile());
  EXPECT_EQ(ini.ReadInteger(kFS, "ParameterCount", -1), 14);
  EXPECT_EQ(ini.ReadString(kFS, "ParameterItem2", ""), file);
  next.Profile.SaveProfile("");
  IniFile again(next.DefaultProfile());
  EXPECT_EQ(again.ReadInteger(kFS, "ParameterCount", -1), 14);
  EXPECT_EQ(again.ReadString(kFS, "ParameterItem4", ""), "2500");
  EXPECT_EQ(again.ReadString(kFS, "ParameterItem9", ""), "dump-%2:s.txt");

  // A language with all labels brings the values back into the grid.
  next.Lang.SetLanguage("Eng");
  ASSERT_EQ(next.Grid.RowCount(), 8);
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

TEST(Profiles, ParamsSaveToANewFileHoldsOnlyTheParameterSection) {
  SettingsApp app;
  app.Start();
  app.Dialogs.Answers = {std::nullopt};
  app.Profile.ParamsSave();  // cancelled
  const std::string file = app.Dir / "params.ini";
  EXPECT_FALSE(IsExistingFile(file));

  app.Dialogs.Answers = {file};
  app.Profile.ParamsSave();
  Lines expected{"[TApplication.FormSettings]", "ParameterCount=14"};
  const Lines& defaults = DefaultParameterValues();
  for (size_t k = 1; k <= 14; ++k)
    expected.push_back("ParameterItem" + std::to_string(k) + "=" + defaults[k - 1]);
  EXPECT_EQ(ReadBytes(file), Joined(expected));
  for (TIniPropStorage* s : app.Profile.GetIPSArray()) EXPECT_EQ(s->FileName, app.Profile.ProfileFileName);
  EXPECT_FALSE(IsExistingFile(app.DefaultProfile()));
}

TEST(Profiles, WindowsSaveLoadAndCancel) {
  SettingsApp app;
  app.Start();
  const std::string file = app.Dir / "windows.ini";
  app.MainGeometry.Place(7, 8, 9, 10, true);
  app.Dialogs.Answers = {file};
  app.Profile.IPSSave();
  app.MainGeometry.Place(0, 0, 1, 1, false);
  app.Dialogs.Answers = {std::nullopt};
  app.Profile.IPSLoad();
  EXPECT_EQ(app.MainGeometry.State(), (std::vector<int>{0, 0, 1, 1, 0}));
  app.Dialogs.Answers = {file};
  app.Profile.IPSLoad();
  EXPECT_EQ(app.MainGeometry.State(), (std::vector<int>{7, 8, 9, 10, 1}));
  EXPECT_EQ(IniFile(file).ReadInteger(kFS, "ParameterCount", -1), 14);
  for (TIniPropStorage* s : app.Profile.GetIPSArray()) EXPECT_EQ(s->FileName, app.Profile.ProfileFileName);
}

TEST(Profiles, IPSResetPlacesWindowsAtDefaultsAndKeepsValues) {
  SettingsApp app;
  const std::string other = app.Fixture("fourteen.ini", "other.ini");
  const std::string otherBytes = ReadBytes(other);
  app.Start({"-profile=other.ini"});
  ASSERT_EQ(app.Profile.ProfileFileName, other);
  app.Table.SetParamValue(3, "1234");
  app.Profile.IPSReset();
  EXPECT_EQ(app.MainGeometry.State(), (std::vector<int>{10, 10, 500, 200, 1}));
  EXPECT_EQ(app.SettingsGeometry.State(), (std::vector<int>{10, 250, 500, 160, 0}));
  EXPECT_EQ(app.Grid.ColWidth(1), 100);
  EXPECT_EQ(app.Grid.Cell(1, 3), "1234");
  EXPECT_EQ(app.Grid.Cell(1, 1), "Fre");
  EXPECT_EQ(ReadBytes(other), otherBytes);
  EXPECT_EQ(IniFile(app.DefaultProfile()).ReadString(kFS, "ParameterItem4", ""), "1234");
  EXPECT_EQ(app.Profile.SettingsStorage().FileName, other);
}

TEST(Profiles, ResetProfileWritesTheDefaultFileNotTheOneInUse) {
  SettingsApp app;
  const std::string other = app.Fixture("fourteen.ini", "other.ini");
  const std::string otherBytes = ReadBytes(other);
  app.Start({"-profile=other.ini"});
  app.Profile.ResetProfile();
  EXPECT_EQ(ReadBytes(other), otherBytes);
  IniFile def(app.DefaultProfile());
  EXPECT_EQ(def.ReadInteger(kFS, "ParameterCount", -1), 14);
  EXPECT_EQ(def.ReadString(kFS, "ParameterItem9", ""), "%2:s.txt");
  EXPECT_EQ(def.ReadInteger("TApplication.fMain", "fMain_Width", -1), 500);
  EXPECT_EQ(Values(app), DefaultsUpTo(8));
  EXPECT_EQ(app.Labels(), DefaultParameterLabels());
  EXPECT_EQ(app.Windows.fMain.Find("miExit")->Caption(), "Exit");
  EXPECT_EQ(app.Profile.SettingsStorage().FileName, other);

  app.Profile.SaveProfile("");  // program end
  EXPECT_EQ(IniFile(other).ReadString(kFS, "ParameterItem2", ""), "Eng");
}

TEST(Profiles, ResetSettingsOnlyGivesEightDefaultRowsInEnglish) {
  SettingsApp app;
  app.Fixture("fourteen.ini", "quillmark.ini");
  app.Start();
  app.Profile.ResetSettingsOnly();
  EXPECT_EQ(Values(app), DefaultsUpTo(8));
  EXPECT_EQ(app.Labels(), DefaultParameterLabels());
  EXPECT_EQ(app.Table.mCurrentValues[1], "Fre");  // staging list untouched
}

// Only the values written change; comments, other sections, odd lines, ";" inside values
// and the spelling of rewritten keys stay as the user typed them, and keys match whatever
// their case.
TEST(Profiles, HandEditedProfileSurvivesASave) {
  SettingsApp app;
  const std::string file = app.Fixture("hand_edited.ini", "quillmark.ini");
  const Lines original = ReadTextLines(file);
  app.Start();
  EXPECT_EQ(app.Grid.Cell(1, 2), "a;b#c.txt");
  EXPECT_EQ(app.Grid.Cell(1, 1), "Fre");
  EXPECT_EQ(app.Grid.ColWidth(1), 99);
  EXPECT_EQ(app.MainGeometry.Left(), 15);
  app.Profile.SaveProfile("");

  const Lines saved = ReadTextLines(file);
  auto written = [](const std::string& line) {
    std::string key = AsciiLower(TrimBlanks(line.substr(0, line.find('='))));
    return line.find('=') != std::string::npos && line[0] != ';' &&
           (key.rfind("parameter", 0) == 0 || key == "sgcolumnwidth1" || key.rfind("fmain_", 0) == 0);
  };
  size_t at = 0;
  for (const std::string& line : original) {
    if (written(line)) {
      const std::string key = TrimBlanks(line.substr(0, line.find('=')));
      EXPECT_TRUE(std::any_of(saved.begin(), saved.end(),
                              [&](const std::string& s) { return s.rfind(key + "=", 0) == 0; }))
          << "key respelled: " << line;
      continue;
    }
    while (at < saved.size() && saved[at] != line) ++at;
    EXPECT_LT(at, saved.size()) << "lost or moved: " << line;
  }
  int counts = 0;
  for (const std::string& line : saved)
    counts += AsciiLower(line).find("parametercount") != std::string::npos;
  EXPECT_EQ(counts, 1);
  IniFile ini(file);
  EXPECT_EQ(ini.ReadString("OtherTool", "key", ""), "value ; not a comment");
  EXPECT_EQ(ini.ReadString(kFS, "ParameterItem3", ""), "a;b#c.txt");
  EXPECT_EQ(ini.ReadInteger(kFS, "ParameterCount", -1), 8);
  EXPECT_EQ(ini.ReadInteger("TApplication.fMain", "fMain_Left", -1), 15);
}

TEST(Profiles, FailedWriteLeavesTheOldProfileIntact) {
  SettingsApp app;
  const std::string file = app.Fixture("fourteen.ini", "quillmark.ini");
  const std::string before = ReadBytes(file);
  app.Start();
  app.Table.SetParamValue(3, std::string(4000, '7'));

  bool thrown = false;
  UnderFileSizeLimit(512, [&] {
    try {
      app.Profile.SaveProfile("");
    } catch (const FileError& e) {
      thrown = true;
      EXPECT_EQ(e.Path(), file);
    }
  });

  EXPECT_TRUE(thrown);
  EXPECT_EQ(ReadBytes(file), before);
  EXPECT_EQ(app.BusyDepth, 0);
  size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(app.Dir.Path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);  // no temporary file left behind
}

// The commands that point the storages at another file point them back at the profile in
// use also when their write fails.
TEST(Profiles, FailedCommandsPointTheStoragesBack) {
  struct Case {
    const char* Name;
    std::function<void(SettingsApp&)> Command;
  };
  const Case cases[] = {
      {"ParamsSave",
       [](SettingsApp& app) {
         app.Dialogs.Answers = {app.Dir / "missing/params.ini"};
         app.Profile.ParamsSave();
       }},
      {"IPSSave",
       [](SettingsApp& app) {
         app.Dialogs.Answers = {app.Dir / "missing/windows.ini"};
         app.Profile.IPSSave();
       }},
      {"IPSReset",  // the default text is written, the parameter list then fails
       [](SettingsApp& app) {
         app.Table.SetParamValue(3, std::string(4000, '7'));
         UnderFileSizeLimit(512, [&] { app.Profile.IPSReset(); });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SettingsApp app;
    const std::string other = app.Fixture("fourteen.ini", "other.ini");
    app.Start({"-profile=other.ini"});
    EXPECT_THROW(c.Command(app), FileError);
    for (TIniPropStorage* s : app.Profile.GetIPSArray()) EXPECT_EQ(s->FileName, other);
    EXPECT_EQ(app.BusyDepth, 0);
  }
}

}  // namespace
}  // namespace qm::test
