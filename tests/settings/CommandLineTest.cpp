#include <gtest/gtest.h>

#include <map>

#include "common/Files.h"
#include "tests/settings/SettingsApp.h"

namespace qm::test {
namespace {

// The prefix counts by its length alone: "-profile=" has nine characters, so nine are cut whatever
// they are, and the rest keeps its case. A shorter argument, such as the four characters of
// "-pro", gives an empty value.
TEST(CommandLine, OptionValueDropsThePrefixLengthWithoutComparing) {
  EXPECT_EQ(OptionValue("-profile=", "-PROFILE=My.INI"), "My.INI");
  EXPECT_EQ(OptionValue("-profile=", "xxxxxxxxxabc"), "abc");
  EXPECT_EQ(OptionValue("-profile=", "-pro"), "");
}

// The list is the first argument that none of the window's options claims, whatever
// place it has among them; options keep their own matching ("-PROFILE=" is one).
TEST(CommandLine, ListIsTheFirstArgumentThatIsNoOption) {
  const std::pair<std::vector<std::string>, std::optional<std::string>> cases[] = {
      {{"qm"}, std::nullopt},
      {{"qm", "links.txt"}, "links.txt"},
      {{"qm", "-profile=p.ini", "/l/links.txt", "second.txt"}, "/l/links.txt"},
      {{"qm", "-PROFILE=p.ini", "-parameters=3=1", "-delimiters=;:", "-bench_run", "x"}, "x"},
      {{"qm", "-profile=p.ini", "-bench_run"}, std::nullopt},
      {{"qm", "my-profile=list.txt"}, std::nullopt},  // holds an option text: an option
      {{"qm", "-bench_run=1"}, "-bench_run=1"},
      {{"qm", "", "b.txt"}, "b.txt"},
  };
  for (const auto& [arguments, list] : cases) EXPECT_EQ(ListArgument(arguments), list) << arguments.back();
}

// Every case starts with a profile in the program's folder that stores the 8 defaults,
// plus the files the case names; "profile" is the expected profile file name.
struct Case {
  // Ends up in the test's name through the lambda that closes the table, so it must be unique and
  // hold only letters, digits or underscores.
  const char* Name;
  std::vector<std::string> Args;
  std::vector<std::string> Files;   // extra files below the program's folder
  std::string Profile;              // relative to the folder
  // Rows left out are not checked, so a case that must leave a row alone has to name it with its
  // default.
  std::map<int, std::string> Rows;  // expected grid values
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.Name;
}

class CommandLineTable : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineTable, Start) {
  const Case& c = GetParam();
  SettingsApp app;
  Lines base{"[TApplication.FormSettings]", "ParameterCount=14"};
  for (size_t k = 1; k <= 14; ++k)
    base.push_back("ParameterItem" + std::to_string(k) + "=" + DefaultParameterValues()[k - 1]);
  WriteTextFile(app.DefaultProfile(), base);
  for (const std::string& f : c.Files) {
    std::filesystem::create_directories(std::filesystem::path(app.Dir / f).parent_path());
    Lines other = base;
    // Two header lines come first, so index 4 is ParameterItem3; item k feeds row k-1.
    other[4] = "ParameterItem3=" + f;  // row 2 tells which profile was read
    WriteTextFile(app.Dir / f, other);
  }
  ASSERT_EQ(app.Start(c.Args), StartupResult::Continue);
  EXPECT_EQ(app.Profile.ProfileFileName, app.Dir / c.Profile);
  EXPECT_EQ(app.Grid.RowCount(), 8);
  // Asks the table rather than the grid, so that a case can look at row 11, past the grid's 8
  // rows.
  for (const auto& [row, value] : c.Rows) EXPECT_EQ(app.Table.ParamAsString(row), value) << "row " << row;
  EXPECT_FALSE(IsExistingFile(app.Dir / kCurrentLanguageFileName));
}

const std::string kDefaultProfile = "quillmark.ini";

INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineTable,
    ::testing::Values(
        Case{"NoOptions", {}, {}, kDefaultProfile, {{2, "ListOfURLs.txt"}, {3, "5000"}}},
        Case{"ProfileInProgramFolder", {"-profile=p.ini"}, {"p.ini"}, "p.ini", {{2, "p.ini"}}},
        Case{"UpperCaseOptionKeepsFileCase",
             {"-PROFILE=Sub/My.INI"},
             {"Sub/My.INI"},
             "Sub/My.INI",
             {{2, "Sub/My.INI"}}},
        // The defaults, saved to that name at the end (where names are found: SettingsLocationTest).
        Case{"MissingProfileStartsFromDefaults",
             {"-profile=none.ini"},
             {},
             "none.ini",
             {{2, "ListOfURLs.txt"}}},
        Case{"EmptyProfileNameKeepsTheDefault", {"-profile="}, {}, kDefaultProfile, {{2, "ListOfURLs.txt"}}},
        Case{"FolderKeepsTheDefault",
             {"-profile=sub"},
             {"sub/x.ini"},
             kDefaultProfile,
             {{2, "ListOfURLs.txt"}}},
        Case{"LaterProfileWins", {"-profile=a.ini", "-profile=b.ini"}, {"a.ini", "b.ini"}, "b.ini", {}},
        Case{"DefaultDelimiters",
             {"-parameters=3=1500&5=GET"},
             {},
             kDefaultProfile,
             {{3, "1500"}, {5, "GET"}}},
        Case{"LaterParametersWinEntirely",
             {"-parameters=3=1500&4=7", "-parameters=5=POST"},
             {},
             kDefaultProfile,
             {{3, "5000"}, {4, "10"}, {5, "POST"}}},
        Case{"OneDelimiterSetsThePairDelimiter",
             {"-delimiters=;", "-parameters=3=1;4=2"},
             {},
             kDefaultProfile,
             {{3, "1"}, {4, "2"}}},
        Case{"TwoDelimitersSetBoth",
             {"-parameters=3:1;4:2", "-delimiters=;:"},
             {},
             kDefaultProfile,
             {{3, "1"}, {4, "2"}}},
        Case{"NonAsciiDelimitersAreWholeCharacters",
             {"-delimiters=\u00A7\u2192", "-parameters=3\u21921\u00A74\u21922"},
             {},
             kDefaultProfile,
             {{3, "1"}, {4, "2"}}},
        // The pair delimiter \u00A7 and the \u00A9 in the value share their first byte.
        Case{"OneNonAsciiDelimiter",
             {"-delimiters=\u00A7", "-parameters=5=GET\u00A9\u00A74=2"},
             {},
             kDefaultProfile,
             {{5, "GET\u00A9"}, {4, "2"}}},
        Case{"DelimitersWithoutParametersDoNothing", {"-delimiters=;:"}, {}, kDefaultProfile, {{3, "5000"}}},
        Case{"QuotesProtectDelimiters",
             {"-parameters=2=\"a&b=c.txt\"&3=7&5='x&y'"},
             {},
             kDefaultProfile,
             {{2, "\"a&b=c.txt\""}, {3, "7"}, {5, "'x&y'"}}},
        Case{"StarsAndRowZeroIgnored",
             {"-parameters=0=X&3=*****&4= ***** &5= put "},
             {},
             kDefaultProfile,
             {{0, "VALUE"}, {3, "5000"}, {4, "10"}, {5, " put "}}},
        Case{"MalformedPairsIgnoredOneByOne",
             {"-parameters=3&4=5=6&x=1&=9&&5=GET&99=1&$6=4096"},
             {},
             kDefaultProfile,
             {{3, "5000"}, {4, "10"}, {5, "GET"}, {6, "4096"}}},
        Case{"RowElevenStagedButNotInTheGrid",
             {"-parameters=11=1&1=Rus"},
             {},
             kDefaultProfile,
             {{1, "Rus"}, {11, "0"}}},
        Case{"ScanStopsAfterAllThreeAndAnotherArgument",
             {"-profile=a.ini", "-delimiters=;", "-parameters=3=1", "other", "-profile=b.ini"},
             {"a.ini", "b.ini"},
             "a.ini",
             {{3, "1"}}},
        Case{"RepeatedOptionBeforeTheStopStillCounts",
             {"-profile=a.ini", "-delimiters=;", "-parameters=3=1", "-profile=b.ini", "other"},
             {"a.ini", "b.ini"},
             "b.ini",
             {{3, "1"}}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(CommandLine, ParametersNeedValuesReadFromAProfile) {
  SettingsApp app;  // no profile file
  // The pair is well formed, yet with no stored values to override, row 3 shows 5000 and not 1234.
  app.Start({"-parameters=3=1234"});
  EXPECT_EQ(app.Grid.Cell(1, 3), "5000");
}

// A value with a line break (only a quoted one keeps it) is not applied, and the user is
// told; the other pairs still apply and the saved profile gains no line of its own.
TEST(CommandLine, ValuesWithLineBreaksAreRefused) {
  for (const char* brk : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(::testing::PrintToString(brk));
    SettingsApp app;
    app.Fixture("fourteen.ini", "quillmark.ini");
    std::vector<std::string> notices;
    app.Hooks.Notice = [&](const std::string& text) { notices.push_back(text); };
    // The quotes hold the breaks and the inner = together as one value. Written out as it stands,
    // it would add an [Injected] section and a k=v line to the profile.
    app.Start({"-parameters=3=\"x" + std::string(brk) + "[Injected]" + brk + "k=v\"&4=7"});
    // 2500 is the fixture's value, not the default 5000, so the stored value was kept rather than
    // reset.
    EXPECT_EQ(app.Grid.Cell(1, 3), "2500");
    EXPECT_EQ(app.Grid.Cell(1, 4), "7");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("row 3"), std::string::npos) << notices[0];
    app.Profile.SaveProfile("");
    EXPECT_EQ(ReadBytes(app.DefaultProfile()).find("Injected"), std::string::npos);
  }

  // Without a window to log to, standard error is told.
  SettingsApp app;
  app.Fixture("fourteen.ini", "quillmark.ini");
  ::testing::internal::CaptureStderr();
  app.Start({"-parameters=5='GET\nX'"});
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("-parameters=: the value for row 5 holds a line break"), std::string::npos) << err;
  EXPECT_EQ(app.Grid.Cell(1, 5), "GET");
}

TEST(CommandLine, DumpOptionAnywhereWritesEnglishAndStops) {
  SettingsApp app;
  app.Fixture("fourteen.ini", "quillmark.ini");
  EXPECT_EQ(app.Start({"-profile=quillmark.ini", "x-DUMP_Default_Language-y", "-parameters=3=1"}),
            StartupResult::Exit);
  EXPECT_EQ(ReadBytes(app.Dir / kCurrentLanguageFileName), Joined(DefaultEnglishLocalization()));
  EXPECT_EQ(app.Grid.RowCount(), 0);  // no profile read
  EXPECT_TRUE(app.Table.CurrentSettings().Placements.empty());
}

TEST(CommandLine, Utf8CharactersKeepSequencesWhole) {
  // The parentheses around the list keep its commas from splitting the macro's arguments.
  EXPECT_EQ(Utf8Characters("a\u00A7\u2192\U0001F600"), (Lines{"a", "\u00A7", "\u2192", "\U0001F600"}));
  // Bytes that form no whole sequence come back singly and none is lost: C2 is followed by a plain
  // x, A7 has no lead byte, and E2 needs two more bytes but gets one.
  EXPECT_EQ(Utf8Characters("\xC2x\xA7\xE2\x86"),
            (Lines{"\xC2", "x", "\xA7", "\xE2", "\x86"}));  // broken sequences
  EXPECT_TRUE(Utf8Characters("").empty());
}

}  // namespace
}  // namespace qm::test
