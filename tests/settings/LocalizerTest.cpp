#include <gtest/gtest.h>

#include <unistd.h>

#include "common/Files.h"
#include "settings/StartupSettings.h"
#include "tests/settings/SettingsApp.h"

namespace qm::test {
namespace {

// What a language switch can change, as plain values. The defaulted comparison covers every field,
// so a field added here takes part in the round-trip and rejection checks at once.
struct LanguageState {
  Lines Captions, Labels, Messages, Current;
  std::string Row1;
  int Rows;
  bool operator==(const LanguageState&) const = default;
};

// Row 1 is read only when the grid has it, because a language with a single label shrinks the grid
// to row 0.
LanguageState StateOf(SettingsApp& app) {
  LanguageState s{app.Windows.Snapshot(),
                  app.Labels(),
                  {},
                  app.Texts.mCurrentLocalization,
                  app.Grid.RowCount() > 1 ? app.Grid.Cell(1, 1) : "",
                  app.Grid.RowCount()};
  // Asks for one message more than the seven the built-in texts hold, so the state also records
  // that number 8 stays empty.
  for (int n = 1; n <= 8; ++n) s.Messages.push_back(app.Texts.MessageText(n));
  return s;
}

class LanguageRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(LanguageRoundTrip, SavedFileLoadsBackUnchanged) {
  SettingsApp app;
  ASSERT_EQ(app.Start(), StartupResult::Continue);
  const std::string code = GetParam();
  app.Lang.SetLanguage(code);
  const Lines& builtIn = code == std::string("Fre")   ? DefaultFrenchLocalization()
                         : code == std::string("Rus") ? DefaultRussianLocalization()
                                                      : DefaultEnglishLocalization();
  LanguageState before = StateOf(app);
  EXPECT_EQ(before.Row1, code);
  EXPECT_EQ(before.Rows, 8);
  EXPECT_EQ(before.Messages[5], "Start Processing Links");
  EXPECT_EQ(before.Messages[7], "");

  const std::string file = app.Dir / (code + std::string(".lng"));
  app.Lang.SaveLanguageFile(file);
  // The walk over the windows gives back exactly the built-in text.
  EXPECT_EQ(ReadBytes(file), Joined(builtIn));

  app.Lang.SetLanguage(code == std::string("Rus") ? "Fre" : "Rus");
  ASSERT_NE(StateOf(app).Captions, before.Captions);
  app.Lang.LoadLanguageFile(file);
  LanguageState after = StateOf(app);
  EXPECT_EQ(after.Row1, file);
  after.Row1 = before.Row1;
  EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, LanguageRoundTrip, ::testing::Values("Eng", "Fre", "Rus"),
                         [](const auto& info) { return std::string(info.param); });

TEST(Localization, CaptionsReachTheComponentsOfTheTables) {
  SettingsApp app;
  app.Start();
  app.Lang.SetLanguage("Rus");
  auto& w = app.Windows;
  EXPECT_EQ(w.fMain.Caption(), "Quillmark");
  EXPECT_EQ(w.fMain.Find("mmRoot")->Caption(), "");
  EXPECT_EQ(w.fMain.Find("miAbout")->Caption(), "О программе");
  EXPECT_EQ(w.fMain.Find("miExit")->Caption(), "Выход");
  EXPECT_EQ(w.FormSettings.Caption(), "Настройки");
  EXPECT_EQ(w.FormSettings.Find("miBreak1")->Caption(), "-");
  EXPECT_EQ(w.FormSettings.Find("miClose")->Caption(), "Закрыть");
  EXPECT_EQ(w.FormSettings.Find("miProfileReset")->Caption(), "Reset");
  EXPECT_EQ(w.fmAbout.Find("bOk")->Caption(), "Хорошо");
  EXPECT_EQ(w.FormAbout.Caption(), "About form");  // not a localized window
  // Column 2 holds the labels, and row 3 is the timeout.
  EXPECT_EQ(app.Grid.Cell(2, 3), "Таймаут (мсек)");
  EXPECT_EQ(app.Table.mDefaultLabels, LanguageSection(DefaultRussianLocalization(), 2));
  EXPECT_GE(app.StartStopRefreshes, 1);

  // The order matters: sections 3, 4 and 5 of a language text belong to the main, settings and
  // about windows in this sequence.
  auto forms = app.Lang.GetFormArray();
  ASSERT_EQ(forms.size(), 3u);
  EXPECT_EQ(forms[0], &w.fMain);
  EXPECT_EQ(forms[1], &w.FormSettings);
  EXPECT_EQ(forms[2], &w.fmAbout);
}

// Captions are handed out in a fixed walk that starts with the window itself. Two lines reach the
// window and bOk and leave Label1 as it was; of six lines the first four are used, since this
// window has four captions.
TEST(Localization, ShortSectionLeavesLaterCaptionsAndExtraLinesAreIgnored) {
  SettingsApp app;
  FakeSlot& about = app.Windows.fmAbout;
  app.Lang.ApplyCaptions(&about, {"A", "B"});
  EXPECT_EQ(about.Caption(), "A");
  EXPECT_EQ(about.Find("bOk")->Caption(), "B");
  EXPECT_EQ(about.Find("Label1")->Caption(), "Quillmark");
  app.Lang.ApplyCaptions(&about, {"1", "2", "3", "4", "5", "6"});
  Lines collected;
  app.Lang.CollectCaptions(&about, collected);
  EXPECT_EQ(collected, (Lines{"1", "2", "3", "4"}));
}

// Language files that are not taken: wrong line counts, missing paths, folders.
TEST(Localization, RejectedFilesChangeNothing) {
  SettingsApp app;
  app.Start();
  app.Lang.SetLanguage("Fre");
  const LanguageState before = StateOf(app);
  Lines russian = DefaultRussianLocalization();
  Lines shorter(russian.begin(), russian.end() - 1);
  struct Case {
    std::string Name;
    std::string Bytes;
  } cases[] = {
      {"74 lines", Joined(shorter)},
      {"76 lines", Joined(russian) + "extra\r\n"},
      {"75 lines and an empty line", Joined(russian) + "\r\n"},
      {"empty file", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = app.Dir / "bad.lng";
    WriteBytes(file, c.Bytes);
    app.Lang.LoadLanguageFile(file);
    EXPECT_EQ(StateOf(app), before);
  }
  app.Lang.LoadLanguageFile(app.Dir / "missing.lng");
  app.Lang.LoadLanguageFile(app.Dir.Path().string());
  EXPECT_EQ(StateOf(app), before);
}

// A file refused at start-up leaves English in effect, shown as if row 1 said "Eng": its
// labels and captions, rows 8-13 hidden so that the profile's dump switches stay off, the
// window-less start-up alike. Row 1 keeps the file's name.
TEST(Localization, FileRefusedAtStartUpLeavesEnglishShown) {
  Lines shorter = DefaultRussianLocalization();
  shorter.pop_back();
  const struct {
    const char* Name;
    std::string Bytes;
  } cases[] = {{"74 lines", Joined(shorter)},
               {"76 lines", Joined(DefaultRussianLocalization()) + "extra\r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    SettingsApp english;
    english.Fixture("fourteen.ini", "quillmark.ini");
    ASSERT_EQ(english.Start({"-parameters=1=Eng"}), StartupResult::Continue);
    LanguageState expected = StateOf(english);
    ASSERT_EQ(expected.Rows, 8);

    SettingsApp app;
    app.Fixture("fourteen.ini", "quillmark.ini");
    const std::string file = app.Dir / "bad.lng";
    WriteBytes(file, c.Bytes);
    const std::vector<std::string> options{"-parameters=1=" + file};
    ASSERT_EQ(app.Start(options), StartupResult::Continue);
    expected.Row1 = file;
    EXPECT_EQ(StateOf(app), expected);
    EXPECT_EQ(app.Table.CurrentSettings().ShownRows, 8);

    StartupSettings windowless(app.ProgramPath);
    std::vector<std::string> arguments{app.ProgramPath};
    arguments.insert(arguments.end(), options.begin(), options.end());
    ASSERT_EQ(windowless.Read(arguments), StartupResult::Continue);
    const Settings read = windowless.Current();
    EXPECT_EQ(read.ShownRows, 8);
    EXPECT_EQ(read.Values, app.Table.CurrentSettings().Values);
  }
}

TEST(Localization, FileReadWithAnyLineEndsByteOrderMarkAndDecoratedSeparators) {
  SettingsApp app;
  app.Start();
  Lines french = DefaultFrenchLocalization();
  Lines decorated = french;
  // The mark sits in front of the first separator, the very line by which sections are split, so
  // it has to be gone before splitting.
  decorated[0] = "\xEF\xBB\xBF" + decorated[0];
  decorated[8] = "-- " + decorated[8] + " labels";  // separator before section 2
  std::string bytes;
  const char* ends[] = {"\r\n", "\n", "\r"};
  for (size_t i = 0; i < decorated.size(); ++i)
    bytes += decorated[i] + (i + 1 < decorated.size() ? ends[i % 3] : "");
  const std::string file = app.Dir / "fr.lng";
  WriteBytes(file, bytes);
  app.Lang.LoadLanguageFile(file);
  // Equality with the undecorated text shows that the mark and the words around the separator are
  // dropped on loading, not kept in the current text.
  EXPECT_EQ(app.Texts.mCurrentLocalization, french);
  EXPECT_EQ(app.Windows.fMain.Find("miExit")->Caption(), "Sortie");
  EXPECT_EQ(app.Labels(), LanguageSection(french, 2));
  EXPECT_EQ(app.Grid.Cell(1, 1), file);
}

TEST(Localization, NamesThatAreNoCodeGiveEnglish) {
  // Codes match by exact case, so "eng" is no code and reaches English as the fallback, as
  // "Klingon" does. Russian is set first to make the fallback a visible change.
  for (const char* name : {"eng", "FRE", "Klingon", ""}) {
    SCOPED_TRACE(name);
    SettingsApp app;
    app.Start();
    app.Lang.SetLanguage("Rus");
    app.Lang.SetLanguage(name);
    // The row shows the code of the language really used, not the name that was asked for.
    EXPECT_EQ(app.Grid.Cell(1, 1), "Eng");
    EXPECT_EQ(app.Texts.mCurrentLocalization, DefaultEnglishLocalization());
    EXPECT_EQ(app.Windows.fMain.Find("miExit")->Caption(), "Exit");
    EXPECT_EQ(app.Grid.Cell(2, 1), "Language File Name");
  }
}

TEST(Localization, FileNamedLikeACodeWinsOverTheCode) {
  SettingsApp app;
  app.Start();
  char old[4096];
  // The name "Eng" is relative, so the file is found only from the working directory. The results
  // are copied to locals and the directory is put back before they are checked.
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(app.Dir.Path().c_str()), 0);
  WriteBytes("Eng", Joined(DefaultFrenchLocalization()));
  app.Lang.SetLanguage("Eng");
  const std::string caption = app.Windows.fMain.Find("miExit")->Caption();
  const std::string row1 = app.Grid.Cell(1, 1);
  ASSERT_EQ(::chdir(old), 0);
  EXPECT_EQ(caption, "Sortie");
  // Row 1 reads "Eng" for the file and for the code alike; the French caption is what tells them
  // apart.
  EXPECT_EQ(row1, "Eng");
  EXPECT_EQ(app.Texts.mCurrentLocalization, DefaultFrenchLocalization());
}

TEST(Localization, EmptyLabelHidesItsRowUntilALabelComesBack) {
  SettingsApp app;
  app.Start();
  Lines text = DefaultEnglishLocalization();
  text[9 + 3] = "";                                   // label of row 3
  text.insert(text.begin() + 17, "Extra row label");  // a ninth label...
  text.erase(text.begin() + 74);                      // ...keeps 75 lines (About's Label2 dropped)
  const std::string file = app.Dir / "custom.lng";
  WriteTextFile(file, text);
  app.Lang.LoadLanguageFile(file);
  ASSERT_EQ(app.Grid.RowCount(), 9);
  // The row is hidden by its height and not removed, so the rows below keep their numbers.
  EXPECT_EQ(app.Grid.RowHeight(3), 0);
  EXPECT_EQ(app.Grid.RowHeight(8), MemoryGrid::kDefaultRowHeight);
  EXPECT_EQ(app.Grid.Cell(2, 8), "Extra row label");
  app.Lang.SetLanguage("Eng");
  EXPECT_EQ(app.Grid.RowCount(), 8);
  EXPECT_EQ(app.Grid.RowHeight(3), MemoryGrid::kDefaultRowHeight);
}

TEST(Localization, SectionOneShorterThanSevenEmptiesTheStartStopCaption) {
  SettingsApp app;
  app.Start();
  Lines text = DefaultEnglishLocalization();
  text.erase(text.begin() + 6, text.begin() + 8);  // messages 6 and 7
  text.insert(text.begin() + 10, {"l1", "l2"});    // two more labels keep 75 lines
  const std::string file = app.Dir / "short.lng";
  WriteTextFile(file, text);
  app.Lang.SetLanguage(file);
  EXPECT_EQ(app.Texts.MessageText(6), "");
  EXPECT_EQ(app.Windows.fMain.Find("miStartProcessLinksList")->Caption(), "");
  // Eight labels plus the two inserted ones give ten rows.
  EXPECT_EQ(app.Grid.RowCount(), 10);
}

TEST(Localization, UnwritableLanguageFileThrowsWithThePath) {
  SettingsApp app;
  app.Start();
  const std::string file = app.Dir / "no-such-folder/x.lng";
  try {
    app.Lang.SaveLanguageFile(file);
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(e.Path(), file);
    EXPECT_NE(std::string(e.what()).find(file), std::string::npos);
  }
}

}  // namespace
}  // namespace qm::test
