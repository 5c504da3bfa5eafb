/*
 * Puts the settings commands through start-up, load, save and reset on real files, then compares
 * file contents, grid values, window placements and the file each storage points at. Fixtures go
 * in place before Start when a profile should already exist, and a dialog answer is queued before
 * a command that is to get a file name. Grid rows count from 0 but ParameterItem keys from 1, so
 * row 3 is stored as ParameterItem4. Failures are provoked by a file size limit or a folder that
 * does not exist, and the tests then look at what the failed command left behind.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>

#include "common/Files.h"
#include "settings/IniFile.h"
#include "tests/settings/GridValues.h"
#include "tests/ui/CommandsApp.h"

namespace qm::test {
namespace {

// Runs f with writes limited to the first `bytes` bytes of any file, so a write fails
// half-way; the limit is lifted again however f ends.
template <class F>
void UnderFileSizeLimit(rlim_t bytes, F f) {
  struct Limit {
    // Passing the limit raises SIGXFSZ, which by default ends the process. Ignoring it before the
    // limit is set turns the oversized write into an ordinary error that the code under test can
    // report.
    explicit Limit(rlim_t bytes) : Handler(std::signal(SIGXFSZ, SIG_IGN)) {
      ::getrlimit(RLIMIT_FSIZE, &Old);
      rlimit small = Old;
      // Only the soft limit is lowered. The hard limit keeps its old value, so the destructor may
      // raise the soft one again without special rights.
      small.rlim_cur = bytes;
      ::setrlimit(RLIMIT_FSIZE, &small);
    }
    // Runs also when f throws, as the IPSReset case below does. The old limit comes back before
    // the old signal handling, so no write meets the small limit with the signal active.
    ~Limit() {
      ::setrlimit(RLIMIT_FSIZE, &Old);
      std::signal(SIGXFSZ, Handler);
    }
    void (*Handler)(int);
    rlimit Old{};
  } limit(bytes);
  f();
}

TEST(ProfileCommands, FirstStartWithoutProfileUsesDefaultsAndCloseWritesTheProfile) {
  CommandsApp app;
  ASSERT_EQ(app.Start(), StartupResult::Continue);
  EXPECT_EQ(app.Profile.ProfileFileName, app.Dir / "quillmark.ini");
  EXPECT_EQ(Values(app), DefaultsUpTo(8));
  EXPECT_EQ(app.Labels(), DefaultParameterLabels());
  EXPECT_EQ(app.Grid.ColWidth(1), 150);
  EXPECT_EQ(app.SettingsGeometry.Height(), 8 * (MemoryGrid::kDefaultRowHeight + 1) + 28);
  // Without a profile file the storage has no file name after start-up; the save below gives it
  // one, as the last check of this test shows.
  EXPECT_EQ(app.Commands.SettingsStorage().FileName, "");
  EXPECT_EQ(app.BusyDepth, 0);
  EXPECT_FALSE(IsExistingFile(app.DefaultProfile()));

  app.MainGeometry.Place(11, 22, 333, 444, true);
  app.Commands.SaveProfile("");  // the main window's close
  const std::string bytes = ReadBytes(app.DefaultProfile());
  // The first line feed must be the one that ends the first CR LF pair. In a file without line
  // breaks npos + 1 wraps to 0, which differs from npos, so that fails as well.
  EXPECT_EQ(bytes.find("\n"), bytes.find("\r\n") + 1);
  EXPECT_EQ(bytes.find("\r\n\n"), std::string::npos);
  IniFile ini(app.DefaultProfile());
  // The default of -1 tells a missing key from a stored number.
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
  // Fourteen values are rows 0 to 13, so the last key is ParameterItem14.
  EXPECT_FALSE(ini.HasKey(kFS, "ParameterItem15"));
  EXPECT_EQ(app.Commands.SettingsStorage().FileName, app.DefaultProfile());
}

// "Load Settings Only" of profiles with every kind of ParameterCount, with a row-3 pair
// that only applies when values were read.
TEST(ProfileCommands, ParameterCountDecidesTheValuesRead) {
  // Row1 and Row3 are the values expected in those rows after the load. Row3 is empty for the
  // three-row file, which has rows 0 to 2 only.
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
    CommandsApp app;
    app.Start();
    // Changed before the load, so that finding Eng in row 1 afterwards proves the load replaced
    // it.
    app.Table.SetParamValue(1, "Rus");
    const std::string file = app.Fixture(c.Fixture, "p.ini");
    // The pair asks for 9999 in row 3. With a missing count 14 values are read and the pair wins;
    // with a count of zero, a word or a negative number the grid falls back to 8 rows and row 3
    // reads 5000, the pair ignored.
    app.Commands.LoadProfile(file, false, "3=9999", "&", "=");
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
    // Loading settings only does not make the loaded file the storage's file: the name is still
    // empty, as after a start without a profile.
    EXPECT_EQ(app.Commands.SettingsStorage().FileName, "");
  }
}

// Follows the values of rows 8 to 13 through a start, language switches, saves and loads, while
// the grid shows them only part of the time.
TEST(ProfileCommands, FourteenStoredValuesAreAllSavedAgain) {
  CommandsApp app;
  app.Fixture("fourteen.ini", "quillmark.ini");
  app.Start();
  EXPECT_EQ(app.Grid.RowCount(), 8);
  EXPECT_EQ(app.Grid.Cell(1, 1), "Fre");
  EXPECT_EQ(app.Windows.fMain.Find("miExit")->Caption(), "Sortie");
  EXPECT_EQ(app.MainGeometry.State(), (std::vector<int>{40, 50, 640, 321, 1}));
  EXPECT_EQ(app.SettingsGeometry.State(), (std::vector<int>{60, 70, 450, 200, 1}));
  EXPECT_EQ(app.AboutGeometry.State(), (std::vector<int>{80, 90, 210, 90, 0}));
  EXPECT_EQ(app.Grid.ColWidth(1), 120);
  // The file holds 1 for this row, as ParameterItem12, yet a row outside the grid reads as
  // missing. Once the full file is loaded below and the grid has 14 rows, the same call gives 1.
  EXPECT_EQ(app.Table.ParamAsInteger(11), ParamIntMissing);

  // Rows 8 to 13 are hidden by the language, not deleted: a switch and a save keep them.
  app.Lang.SetLanguage("Eng");
  app.Commands.SaveProfile("");
  IniFile ini(app.DefaultProfile());
  // The count written is that of the values held, 14, and not that of the 8 rows on show.
  EXPECT_EQ(ini.ReadInteger(kFS, "ParameterCount", -1), 14);
  EXPECT_EQ(ini.ReadString(kFS, "ParameterItem2", ""), "Eng");
  EXPECT_EQ(ini.ReadString(kFS, "ParameterItem9", ""), "dump-%2:s.txt");
  EXPECT_EQ(ini.ReadString(kFS, "ParameterItem12", ""), "1");
  EXPECT_EQ(ini.ReadString(kFS, "ParameterItem14", ""), "0");

  // Settings only, from a file holding 14 values: rows 8 to 13 come into the grid.
  const std::string full = app.Fixture("fourteen.ini", "full.ini");
  app.Commands.LoadProfile(full, false, "", "", "");
  ASSERT_EQ(app.Grid.RowCount(), 14);
  EXPECT_EQ(app.Table.ParamAsInteger(11), 1);
  EXPECT_EQ(app.Grid.Cell(2, 11), "");

  // An edit of a row that a language then hides is saved too.
  app.Table.SetParamValue(12, "0");
  app.Lang.SetLanguage("Rus");
  ASSERT_EQ(app.Grid.RowCount(), 8);
  app.Commands.SaveProfile("");
  // Row 12 is ParameterItem13. The grid was back at 8 rows when the save ran, so the edit must
  // have been kept outside it.
  EXPECT_EQ(IniFile(app.DefaultProfile()).ReadString(kFS, "ParameterItem13", ""), "0");

  // Saving 8 values into a file that held 14 leaves its items 9 to 14 in place.
  WriteTextFile(app.Dir / "eight.ini",
                {"[TApplication.FormSettings]", "ParameterCount=8", "ParameterItem2=Eng"});
  app.Commands.LoadProfile(app.Dir / "eight.ini", false, "", "", "");
  app.Commands.SaveProfile(full);
  IniFile saved(full);
  EXPECT_EQ(saved.ReadInteger(kFS, "ParameterCount", -1), 8);
  EXPECT_EQ(saved.ReadString(kFS, "ParameterItem9", ""), "dump-%2:s.txt");
  // The leftover items 9 to 14 are still in the file, but ParameterCount=8 decides, so a reload
  // does not bring them back into the grid.
  app.Commands.LoadProfile(full, false, "", "", "");
  EXPECT_EQ(app.Grid.RowCount(), 8);
}

TEST(ProfileCommands, ParamsSaveToANewFileHoldsOnlyTheParameterSection) {
  CommandsApp app;
  app.Start();
  app.Dialogs.Answers = {std::nullopt};
  app.Commands.ParamsSave();  // cancelled
  const std::string file = app.Dir / "params.ini";
  EXPECT_FALSE(IsExistingFile(file));

  app.Dialogs.Answers = {file};
  app.Commands.ParamsSave();
  Lines expected{"[TApplication.FormSettings]", "ParameterCount=14"};
  const Lines& defaults = DefaultParameterValues();
  // k is the key's number, starting at 1, while the list of defaults starts at 0: ParameterItem9
  // takes defaults[8].
  for (size_t k = 1; k <= 14; ++k)
    expected.push_back("ParameterItem" + std::to_string(k) + "=" + defaults[k - 1]);
  // Comparing all bytes also catches a window section or any other extra line, which looking up
  // single keys would miss.
  EXPECT_EQ(ReadBytes(file), Joined(expected));
  // The command points the storages at the chosen file only for its own length. Left there, a
  // later save would go to params.ini instead of the profile.
  for (TIniPropStorage* s : app.Commands.GetIPSArray()) EXPECT_EQ(s->FileName, app.Profile.ProfileFileName);
  EXPECT_FALSE(IsExistingFile(app.DefaultProfile()));
}

TEST(ProfileCommands, WindowsSaveLoadAndCancel) {
  CommandsApp app;
  app.Start();
  const std::string file = app.Dir / "windows.ini";
  app.MainGeometry.Place(7, 8, 9, 10, true);
  app.Dialogs.Answers = {file};
  app.Commands.IPSSave();
  // Moved away from the saved placement, so the cancelled load can be seen to change nothing and
  // the confirmed one to bring 7, 8, 9, 10 back.
  app.MainGeometry.Place(0, 0, 1, 1, false);
  app.Dialogs.Answers = {std::nullopt};
  app.Commands.IPSLoad();
  EXPECT_EQ(app.MainGeometry.State(), (std::vector<int>{0, 0, 1, 1, 0}));
  app.Dialogs.Answers = {file};
  app.Commands.IPSLoad();
  EXPECT_EQ(app.MainGeometry.State(), (std::vector<int>{7, 8, 9, 10, 1}));
  // The windows file carries the parameter section too, not placements alone.
  EXPECT_EQ(IniFile(file).ReadInteger(kFS, "ParameterCount", -1), 14);
  for (TIniPropStorage* s : app.Commands.GetIPSArray()) EXPECT_EQ(s->FileName, app.Profile.ProfileFileName);
}

TEST(ProfileCommands, IPSResetPlacesWindowsAtDefaultsAndKeepsValues) {
  CommandsApp app;
  const std::string other = app.Fixture("fourteen.ini", "other.ini");
  // The profile in use must come through the reset byte for byte, although the program was started
  // with it.
  const std::string otherBytes = ReadBytes(other);
  app.Start({"-profile=other.ini"});
  ASSERT_EQ(app.Profile.ProfileFileName, other);
  app.Table.SetParamValue(3, "1234");
  app.Commands.IPSReset();
  EXPECT_EQ(app.MainGeometry.State(), (std::vector<int>{10, 10, 500, 200, 1}));
  EXPECT_EQ(app.SettingsGeometry.State(), (std::vector<int>{10, 250, 500, 160, 0}));
  EXPECT_EQ(app.Grid.ColWidth(1), 100);
  EXPECT_EQ(app.Grid.Cell(1, 3), "1234");
  EXPECT_EQ(app.Grid.Cell(1, 1), "Fre");
  EXPECT_EQ(ReadBytes(other), otherBytes);
  // The reset goes to the default file, and the edited value goes with it: row 3 is
  // ParameterItem4. The profile in use has not seen the edit yet.
  EXPECT_EQ(IniFile(app.DefaultProfile()).ReadString(kFS, "ParameterItem4", ""), "1234");
  EXPECT_EQ(app.Commands.SettingsStorage().FileName, other);
}

TEST(ProfileCommands, ResetProfileWritesTheDefaultFileNotTheOneInUse) {
  CommandsApp app;
  const std::string other = app.Fixture("fourteen.ini", "other.ini");
  const std::string otherBytes = ReadBytes(other);
  app.Start({"-profile=other.ini"});
  app.Commands.ResetProfile();
  EXPECT_EQ(ReadBytes(other), otherBytes);
  IniFile def(app.DefaultProfile());
  EXPECT_EQ(def.ReadInteger(kFS, "ParameterCount", -1), 14);
  EXPECT_EQ(def.ReadString(kFS, "ParameterItem9", ""), "%2:s.txt");
  EXPECT_EQ(def.ReadInteger("TApplication.fMain", "fMain_Width", -1), 500);
  EXPECT_EQ(Values(app), DefaultsUpTo(8));
  EXPECT_EQ(app.Labels(), DefaultParameterLabels());
  EXPECT_EQ(app.Windows.fMain.Find("miExit")->Caption(), "Exit");
  // The storages are back at the profile in use after the reset, so the save below writes the
  // reset values there: its language turns from Fre to Eng.
  EXPECT_EQ(app.Commands.SettingsStorage().FileName, other);

  app.Commands.SaveProfile("");  // program end
  EXPECT_EQ(IniFile(other).ReadString(kFS, "ParameterItem2", ""), "Eng");
}

// Only the values written change; comments, other sections, odd lines, ";" inside values
// and the spelling of rewritten keys stay as the user typed them, and keys match whatever
// their case.
TEST(ProfileCommands, HandEditedProfileSurvivesASave) {
  CommandsApp app;
  const std::string file = app.Fixture("hand_edited.ini", "quillmark.ini");
  const Lines original = ReadTextLines(file);
  app.Start();
  EXPECT_EQ(app.Grid.Cell(1, 2), "a;b#c.txt");
  EXPECT_EQ(app.Grid.Cell(1, 1), "Fre");
  EXPECT_EQ(app.Grid.ColWidth(1), 99);
  EXPECT_EQ(app.MainGeometry.Left(), 15);
  app.Commands.SaveProfile("");

  const Lines saved = ReadTextLines(file);
  // Tells whether a save may rewrite the line: a key that starts with parameter or fmain_, or is
  // sgcolumnwidth1, whatever its case. Lines without an equals sign and comment lines do not
  // count. The search for the sign comes before line[0], so an empty line is never indexed.
  auto written = [](const std::string& line) {
    std::string key = AsciiLower(TrimBlanks(line.substr(0, line.find('='))));
    return line.find('=') != std::string::npos && line[0] != ';' &&
           (key.rfind("parameter", 0) == 0 || key == "sgcolumnwidth1" || key.rfind("fmain_", 0) == 0);
  };
  // Only moves forward through the saved lines, so the lines kept must stand in their original
  // order; other lines may come between them.
  size_t at = 0;
  for (const std::string& line : original) {
    if (written(line)) {
      // The key keeps the case the user typed and only the value may differ, so the search is for
      // the original spelling, without outer blanks, followed directly by the equals sign.
      const std::string key = TrimBlanks(line.substr(0, line.find('=')));
      EXPECT_TRUE(std::any_of(saved.begin(), saved.end(),
                              [&](const std::string& s) { return s.rfind(key + "=", 0) == 0; }))
          << "key respelled: " << line;
      continue;
    }
    while (at < saved.size() && saved[at] != line) ++at;
    EXPECT_LT(at, saved.size()) << "lost or moved: " << line;
  }
  // If the save matched keys by exact case, it would add a second ParameterCount beside one the
  // user had spelled differently; the total must stay at one.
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

TEST(ProfileCommands, FailedWriteLeavesTheOldProfileIntact) {
  CommandsApp app;
  const std::string file = app.Fixture("fourteen.ini", "quillmark.ini");
  const std::string before = ReadBytes(file);
  app.Start();
  // 4000 digits cannot fit below the limit of 512 bytes, so the write of the profile is bound to
  // fail.
  app.Table.SetParamValue(3, std::string(4000, '7'));

  bool thrown = false;
  UnderFileSizeLimit(512, [&] {
    try {
      app.Commands.SaveProfile("");
    } catch (const FileError& e) {
      thrown = true;
      // The error names the profile itself, the file the user knows, and not some temporary name.
      EXPECT_EQ(e.Path(), file);
    }
  });

  EXPECT_TRUE(thrown);
  EXPECT_EQ(ReadBytes(file), before);
  EXPECT_EQ(app.BusyDepth, 0);
  // The fixture copy is the one regular file the folder held before the save, so a second one
  // could only be a remnant of the failed write.
  size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(app.Dir.Path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);  // no temporary file left behind
}

// The commands that point the storages at another file point them back at the profile in
// use also when their write fails.
TEST(ProfileCommands, FailedCommandsPointTheStoragesBack) {
  struct Case {
    const char* Name;
    std::function<void(CommandsApp&)> Command;
  };
  // The first two cases fail because the folder "missing" does not exist; the third uses the size
  // limit, since that command asks for no file.
  const Case cases[] = {
      {"ParamsSave",
       [](CommandsApp& app) {
         app.Dialogs.Answers = {app.Dir / "missing/params.ini"};
         app.Commands.ParamsSave();
       }},
      {"IPSSave",
       [](CommandsApp& app) {
         app.Dialogs.Answers = {app.Dir / "missing/windows.ini"};
         app.Commands.IPSSave();
       }},
      {"IPSReset",  // the default text is written, the parameter list then fails
       [](CommandsApp& app) {
         app.Table.SetParamValue(3, std::string(4000, '7'));
         UnderFileSizeLimit(512, [&] { app.Commands.IPSReset(); });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    CommandsApp app;
    // A profile other than the default one is in use, so storages pointed back at the default file
    // would be noticed.
    const std::string other = app.Fixture("fourteen.ini", "other.ini");
    app.Start({"-profile=other.ini"});
    EXPECT_THROW(c.Command(app), FileError);
    for (TIniPropStorage* s : app.Commands.GetIPSArray()) EXPECT_EQ(s->FileName, other);
    EXPECT_EQ(app.BusyDepth, 0);
  }
}

// Every command shows the busy cursor once, after its dialog has answered, and frees it
// whichever way it ends; a cancelled dialog shows none.
TEST(ProfileCommands, BusyCursorForTheLengthOfEachCommand) {
  struct Case {
    const char* Name;
    std::function<void(CommandsApp&)> Command;
    int Shown;  // times the busy cursor came up
    bool Fails = false;
  };
  // Replaces the whole queue with one answer, a name inside the app's folder. A second question in
  // the same command would find the queue empty and count as cancelled.
  const auto answer = [](CommandsApp& app, const std::string& name) {
    app.Dialogs.Answers = {app.Dir / name};
  };
  const Case cases[] = {
      {"SetCurrentProfile", [](CommandsApp& app) { app.Commands.SetCurrentProfile(); }, 1},
      {"ResetSettingsOnly", [](CommandsApp& app) { app.Commands.ResetSettingsOnly(); }, 1},
      {"SaveProfile", [](CommandsApp& app) { app.Commands.SaveProfile(""); }, 1},
      {"LoadProfileDialog",
       [&](CommandsApp& app) {
         // Writes the file the dialog then names. This save shows the busy cursor once and the
         // load once more, hence 2.
         app.Commands.SaveProfile(app.Dir / "p.ini");
         answer(app, "p.ini");
         app.Commands.LoadProfileDialog(true);
       },
       2},
      {"LoadSettingsOnly",
       [&](CommandsApp& app) {
         answer(app, "quillmark.ini");
         app.Commands.LoadProfileDialog(false);
       },
       1},
      {"SaveProfileDialog",
       [&](CommandsApp& app) {
         answer(app, "s.ini");
         app.Commands.SaveProfileDialog();
       },
       1},
      {"ParamsSave",
       [&](CommandsApp& app) {
         answer(app, "params.ini");
         app.Commands.ParamsSave();
       },
       1},
      {"IPSLoad",
       [&](CommandsApp& app) {
         answer(app, "quillmark.ini");
         app.Commands.IPSLoad();
       },
       1},
      {"IPSSave",
       [&](CommandsApp& app) {
         answer(app, "w.ini");
         app.Commands.IPSSave();
       },
       1},
      {"IPSReset", [](CommandsApp& app) { app.Commands.IPSReset(); }, 1},
      {"ResetProfile", [](CommandsApp& app) { app.Commands.ResetProfile(); }, 1},
      {"SetLanguage", [](CommandsApp& app) { app.Commands.SetLanguage("Fre"); }, 1},
      {"LanguageSaveAndLoad",
       [&](CommandsApp& app) {
         answer(app, "l.lng");
         app.Commands.SaveLanguageFileDialog();
         answer(app, "l.lng");
         app.Commands.LoadLanguageFileDialog();
       },
       2},
      {"CancelledDialogs",
       [](CommandsApp& app) {
         // No answer is queued in this case, so each of these dialogs returns as cancelled.
         app.Commands.LoadProfileDialog(true);
         app.Commands.SaveProfileDialog();
         app.Commands.ParamsSave();
         app.Commands.IPSLoad();
         app.Commands.IPSSave();
         app.Commands.LoadLanguageFileDialog();
         app.Commands.SaveLanguageFileDialog();
       },
       0},
      {"FailedLanguageSave",
       [&](CommandsApp& app) {
         answer(app, "missing/l.lng");
         app.Commands.SaveLanguageFileDialog();
       },
       1, true},
      {"FailedParamsSave",
       [&](CommandsApp& app) {
         answer(app, "missing/params.ini");
         app.Commands.ParamsSave();
       },
       1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    CommandsApp app;
    app.Fixture("fourteen.ini", "quillmark.ini");
    ASSERT_EQ(app.Start(), StartupResult::Continue);
    // One call to show the cursor and one to free it. A start-up that ran its steps as separate
    // commands would give 4 or more.
    ASSERT_EQ(app.BusyCalls, 2);  // start-up is one command
    app.BusyCalls = 0;
    if (c.Fails)
      EXPECT_THROW(c.Command(app), FileError);
    else
      c.Command(app);
    // Each showing makes two calls: 2 for a single command, 4 for a save followed by a load, 0
    // when the dialogs are cancelled. A failed command counts like one that succeeds.
    EXPECT_EQ(app.BusyCalls, 2 * c.Shown);
    EXPECT_EQ(app.BusyDepth, 0);
    EXPECT_FALSE(app.Dialogs.AskedWhileBusy);
  }
}

// The language dump reads no profile and leaves the windows where they are.
TEST(ProfileCommands, DumpLeavesTheWindowsAlone) {
  CommandsApp app;
  app.Fixture("fourteen.ini", "quillmark.ini");
  ASSERT_EQ(app.Start({"-dump_default_language"}), StartupResult::Exit);
  EXPECT_EQ(ReadBytes(app.Dir / kCurrentLanguageFileName), Joined(DefaultEnglishLocalization()));
  // No rows at all, where an ordinary start gives 8: the dump ends before the grid is filled.
  EXPECT_EQ(app.Grid.RowCount(), 0);
  // These are the placements CommandsApp begins with. The fixture holds 40, 50, 640, 321 for the
  // main window, so reading the profile would show here.
  EXPECT_EQ(app.MainGeometry.State(), (std::vector<int>{1, 2, 300, 100, 1}));
  EXPECT_EQ(app.SettingsGeometry.State(), (std::vector<int>{5, 6, 400, 300, 0}));
  EXPECT_EQ(app.BusyDepth, 0);
}

}  // namespace
}  // namespace qm::test
