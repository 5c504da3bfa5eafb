#include "engine/RunParameters.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/TestFiles.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

class RunParametersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    listFile_ = dir_ / "urls.txt";
    test::WriteBytes(listFile_, "http://127.0.0.1/\r\n");
    settings_.Values[2] = listFile_;
  }
  ValidationResult Validate() { return ValidateRunParameters(settings_, params_); }
  // The message of a missing list: its name as given and the folder it was looked for in.
  std::string NotFound(const std::string& name, const std::string& folder) const {
    return "File \"" + name + "\" not found (looked for in " + folder + ")";
  }
  std::string Folder() const { return dir_.Path().string() + "/"; }

  test::TempDir dir_;
  std::string listFile_;
  Settings settings_;
  RunParameters params_;
};

TEST_F(RunParametersTest, DefaultsWithAnExistingListAreAccepted) {
  const ValidationResult r = Validate();
  ASSERT_TRUE(r.Success) << r.Message;
  EXPECT_EQ(r.Message, "");
  EXPECT_EQ(params_.UrlListFileName, listFile_);
  EXPECT_EQ(params_.Timeout, std::chrono::milliseconds(5000));
  EXPECT_EQ(params_.ThreadsCount, 10);
  EXPECT_EQ(params_.RequestMethod, SendMethod::Head);
  EXPECT_EQ(params_.MaxDownloadSize, 102400);
  EXPECT_EQ(params_.Delay, std::chrono::milliseconds(0));
  EXPECT_EQ(params_.DumpNameTemplate, "%2:s.txt");
  EXPECT_FALSE(params_.SaveRequestDump);
  EXPECT_FALSE(params_.SaveHeadDump);
  EXPECT_FALSE(params_.SaveBodyDump);
  EXPECT_EQ(params_.TotalLimit, std::chrono::seconds(30));
}

// Six timeouts for a whole exchange; no idle limit gives none.
TEST_F(RunParametersTest, TotalLimitIsSixTimeouts) {
  settings_.Values[3] = "400";
  ASSERT_TRUE(Validate().Success);
  EXPECT_EQ(params_.TotalLimit, std::chrono::milliseconds(2400));
  EXPECT_EQ(DefaultTotalLimit(std::chrono::milliseconds(2147483647)),
            std::chrono::milliseconds(2147483647LL * 6));
  EXPECT_EQ(DefaultTotalLimit(std::chrono::milliseconds(0)), std::chrono::milliseconds(0));
  EXPECT_EQ(DefaultTotalLimit(std::chrono::milliseconds(-5)), std::chrono::milliseconds(0));
}

struct WrongCase {
  int Row;
  std::string Value;
  std::string Message;
};

TEST_F(RunParametersTest, EachWrongValueGivesItsMessage) {
  const WrongCase cases[] = {
      {3, "0", "Wrong timeout"},
      {3, "-5", "Wrong timeout"},
      {4, "0", "Wrong threads count"},
      {5, "PUT", "Wrong request method"},
      {5, "HEA", "Wrong request method"},
      {5, "G E T", "Wrong request method"},
      {6, "0", "Wrong maximum size of downloaded data"},
      {6, "$80000000", "Wrong maximum size of downloaded data"},
      {7, "-1", "Wrong delay"},
  };
  for (const WrongCase& c : cases) {
    settings_ = Settings{};
    settings_.Values[2] = listFile_;
    settings_.Values[c.Row] = c.Value;
    const ValidationResult r = Validate();
    EXPECT_FALSE(r.Success) << c.Value;
    EXPECT_EQ(r.Message, c.Message) << "row " << c.Row << " value \"" << c.Value << "\"";
  }
}

// Something that is no regular file is named for what it is, and never opened (a FIFO
// would wait for a writer).
TEST_F(RunParametersTest, ListFileMustBeAnExistingRegularFile) {
  const std::string missing = dir_ / "missing.txt";
  fs::create_directory(dir_ / "folder");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir_ / "none", dir_ / "dangling");
  struct Case {
    std::string Path, Message;
  } cases[] = {
      {missing, NotFound(missing, Folder())},
      {dir_ / "dangling", NotFound(dir_ / "dangling", Folder())},
      {dir_ / "folder", "Unable to read file \"" + dir_ / "folder" + "\": not a regular file"},
      {dir_ / "fifo", "Unable to read file \"" + dir_ / "fifo" + "\": not a regular file"},
      {"/dev/null", "Unable to read file \"/dev/null\": not a regular file"},
  };
  for (const Case& c : cases) {
    settings_.Values[2] = c.Path;
    const ValidationResult r = Validate();
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.Message, c.Message);
  }

  // The name is used as read: a blank around it is not trimmed away.
  settings_.Values[2] = listFile_ + " ";
  EXPECT_EQ(Validate().Message, NotFound(listFile_ + " ", Folder()));
}

// A relative name is looked for from the current folder: the message names that folder,
// without "." or ".." steps, and the name as the user gave it.
TEST_F(RunParametersTest, MissingListNamesTheFolderItWasLookedFor) {
  fs::create_directory(dir_ / "sub");
  const fs::path previous = fs::current_path();
  fs::current_path(dir_ / "sub");
  const std::pair<std::string, std::string> cases[] = {
      {"links.txt", Folder() + "sub/"},
      {"./links.txt", Folder() + "sub/"},
      {"deeper/links.txt", Folder() + "sub/deeper/"},
      {"../links.txt", Folder()},
      {"/links-that-are-not-there.txt", "/"},
  };
  for (const auto& [name, folder] : cases) {
    settings_.Values[2] = name;
    EXPECT_EQ(Validate().Message, NotFound(name, folder)) << name;
  }
  fs::current_path(previous);
}

TEST_F(RunParametersTest, BlankListCellFallsBackToTheDefaultName) {
  const fs::path previous = fs::current_path();
  fs::current_path(dir_.Path());
  settings_.Values[2] = "  ";
  const ValidationResult r = Validate();
  fs::current_path(previous);
  EXPECT_EQ(r.Message, NotFound("ListOfURLs.txt", Folder()));
  EXPECT_EQ(settings_.Values[2], "ListOfURLs.txt");
}

TEST_F(RunParametersTest, FirstFailureWinsAndLaterRowsAreNotRead) {
  settings_.Values[3] = "0";
  settings_.Values[5] = "PUT";
  settings_.Values[7] = "abc";
  EXPECT_EQ(Validate().Message, "Wrong timeout");
  EXPECT_EQ(settings_.Values[7], "abc");  // a read would have repaired it

  settings_.Values[2] = dir_ / "none";
  EXPECT_EQ(Validate().Message, NotFound(dir_ / "none", Folder()));
  EXPECT_EQ(settings_.Values[3], "0");
}

TEST_F(RunParametersTest, MethodIsTrimmedAndUpperCased) {
  const std::pair<const char*, SendMethod> cases[] = {
      {"get", SendMethod::Get},   {"Get", SendMethod::Get},   {" \tGET\r ", SendMethod::Get},
      {"post", SendMethod::Post}, {"hEaD", SendMethod::Head}, {"   ", SendMethod::Head},
  };
  for (const auto& [cell, method] : cases) {
    settings_.Values[5] = cell;
    const ValidationResult r = Validate();
    ASSERT_TRUE(r.Success) << cell << ": " << r.Message;
    EXPECT_EQ(params_.RequestMethod, method) << cell << " read as " << SendMethodName(params_.RequestMethod);
  }
  EXPECT_EQ(settings_.Values[5], "HEAD");  // the blank cell was repaired
}

TEST_F(RunParametersTest, LimitsAndRepairedNumbers) {
  settings_.Values[3] = "word";
  settings_.Values[4] = "500";
  settings_.Values[6] = "1";
  settings_.Values[7] = "0";
  settings_.Values[8] = "dump-%2:s";
  const ValidationResult r = Validate();
  ASSERT_TRUE(r.Success) << r.Message;
  EXPECT_EQ(params_.Timeout, std::chrono::milliseconds(5000));
  EXPECT_EQ(settings_.Values[3], "5000");
  EXPECT_EQ(params_.ThreadsCount, 500);
  EXPECT_EQ(params_.MaxDownloadSize, 1);
  EXPECT_EQ(params_.Delay, std::chrono::milliseconds(0));
  EXPECT_EQ(params_.DumpNameTemplate, "dump-%2:s");
}

TEST_F(RunParametersTest, SwitchesAreOnOnlyForOne) {
  const std::pair<const char*, bool> cases[] = {
      {"1", true}, {"$1", true}, {"2", false}, {"0", false}, {"-1", false}};
  for (const auto& [cell, on] : cases) {
    for (int row : {11, 12, 13}) settings_.Values[row] = cell;
    ASSERT_TRUE(Validate().Success);
    EXPECT_EQ(params_.SaveRequestDump, on) << cell;
    EXPECT_EQ(params_.SaveHeadDump, on) << cell;
    EXPECT_EQ(params_.SaveBodyDump, on) << cell;
  }
}

TEST_F(RunParametersTest, RowsOutsideAShortGrid) {
  for (int row : {11, 12, 13}) settings_.Values[row] = "1";
  settings_.ShownRows = 12;  // row 11 stays shown, 12 and 13 do not
  ASSERT_TRUE(Validate().Success);
  EXPECT_TRUE(params_.SaveRequestDump);
  EXPECT_FALSE(params_.SaveHeadDump);
  EXPECT_FALSE(params_.SaveBodyDump);

  settings_.ShownRows = 8;  // as after a built-in language is applied
  ASSERT_TRUE(Validate().Success);
  EXPECT_FALSE(params_.SaveRequestDump);
  EXPECT_EQ(params_.DumpNameTemplate, "%2:s.txt");

  settings_.ShownRows = 7;  // a numeric row not shown fails its check
  EXPECT_EQ(Validate().Message, "Wrong delay");
}

// A switch stored as 1 in a row the language leaves out of the grid reads as off; the run
// says so in one line that names the rows.
TEST_F(RunParametersTest, DumpSwitchesOutsideTheGridAreNamed) {
  const std::string tail =
      " only, so no dumps are written; a language file with 14 labels shows rows 8 to 13";
  struct Case {
    const char* Switches[3];  // rows 11 to 13
    int GridRows;
    std::string Notice;
  } cases[] = {
      {{"1", "0", "1"},
       8,
       "Rows 11, 13 switch dumps on (1), but the language in effect shows rows 0 to 7" + tail},
      {{"1", "1", "1"},
       12,
       "Rows 12, 13 switch dumps on (1), but the language in effect shows rows 0 to 11" + tail},
      {{"0", "2", "$1"},
       8,
       "Row 13 switches a dump on (1), but the language in effect shows rows 0 to 7" + tail},
      {{"0", "0", "0"}, 8, ""},
      {{"1", "1", "1"}, 14, ""},  // shown in the grid: the switches work
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.GridRows);
    for (int row = 11; row <= 13; ++row) settings_.Values[row] = c.Switches[row - 11];
    settings_.ShownRows = c.GridRows;
    EXPECT_EQ(HiddenDumpSwitchesNotice(settings_), c.Notice);
  }
}

}  // namespace
}  // namespace qm
