#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "settings/IniFile.h"
#include "settings/ProfileLayout.h"
#include "settings/ProfileReader.h"
#include "settings/ProfileWriter.h"
#include "tests/support/TestFiles.h"

namespace qm::test {
namespace {

IniFile IniOf(const TempDir& dir, const std::string& bytes) {
  const std::string file = dir / "p.ini";
  WriteBytes(file, bytes);
  return IniFile(file);
}

TEST(ProfileReader, TheCountDecidesTheValuesRead) {
  struct Case {
    const char* Name;
    std::string Section;  // the settings window's section without its heading
    std::optional<Lines> Values;
  } cases[] = {
      {"no count", "ParameterItem1=a\r\n", std::nullopt},
      {"empty count", "ParameterCount=\r\nParameterItem1=a\r\n", std::nullopt},
      {"missing items read as empty", "ParameterCount=3\r\nparameteritem1= a \r\nParameterItem3=c\r\n",
       Lines{"a", "", "c"}},
      {"items past the count stay unread", "ParameterCount=1\r\nParameterItem1=a\r\nParameterItem2=b\r\n",
       Lines{"a"}},
      {"zero", "ParameterCount=0\r\nParameterItem1=a\r\n", Lines{}},
      {"negative", "ParameterCount=-2\r\nParameterItem1=a\r\n", Lines{}},
      {"no number", "ParameterCount=many\r\nParameterItem1=a\r\n", Lines{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    EXPECT_EQ(ReadParameterList(IniOf(dir, "[TApplication.FormSettings]\r\n" + c.Section)), c.Values);
  }

  TempDir dir;
  const std::optional<Lines> bounded =
      ReadParameterList(IniOf(dir, "[TApplication.FormSettings]\r\nParameterCount=2147483647\r\n"));
  ASSERT_TRUE(bounded);
  EXPECT_EQ(bounded->size(), static_cast<size_t>(kMaxStoredParameters));
}

TEST(ProfileReader, StoredPropertiesReplaceOnlyTheirFields) {
  TempDir dir;
  const IniFile ini = IniOf(dir,
                            "[TApplication.fMain]\r\nfMain_Left=7\r\nFMAIN_TOP= 8 \r\nfMain_Width=wide\r\n"
                            "fMain_Visible=5\r\n[TApplication.fmAbout]\r\nfmAbout_Visible=0\r\n"
                            "[TApplication.FormSettings]\r\nSGColumnWidth1=120\r\n");
  WindowPlacement main{1, 2, 3, 4, false};
  ReadPlacement(ini, "fMain", main);
  EXPECT_EQ(main.Left, 7);
  EXPECT_EQ(main.Top, 8);
  EXPECT_EQ(main.Width, 3);   // no integer
  EXPECT_EQ(main.Height, 4);  // missing
  EXPECT_EQ(main.Visible, true);

  WindowPlacement about;
  ReadPlacement(ini, "fmAbout", about);
  EXPECT_FALSE(about.Left);
  EXPECT_EQ(about.Visible, false);

  WindowPlacement settings;
  ReadPlacement(ini, "FormSettings", settings);
  EXPECT_TRUE(settings.Empty());
  EXPECT_EQ(ReadValueColumnWidth(ini, 99), 120);
  EXPECT_EQ(ReadValueColumnWidth(IniOf(dir, ""), 99), 99);
}

TEST(ProfileReader, CheckingKeysOutsideTheirValuesReadAsTheDefault) {
  struct Case {
    const char* Section;  // the checking section without its heading
    std::int32_t KeepConnections;
  } cases[] = {
      {"", 0},
      {"KeepConnections=1\r\n", 1},
      {"keepconnections = 1 \r\n", 1},
      {"KeepConnections=0\r\n", 0},
      {"KeepConnections=2\r\n", 0},
      {"KeepConnections=-1\r\n", 0},
      {"KeepConnections=yes\r\n", 0},
      {"KeepConnections=\r\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Section);
    TempDir dir;
    const CheckingSettings read =
        ReadCheckingSettings(IniOf(dir, std::string("[Quillmark.Checking]\r\n") + c.Section));
    EXPECT_EQ(read.KeepConnections, c.KeepConnections);
  }
}

// A new file holds the entries in the order the program writes them, a blank line between
// sections, and reads back the same.
TEST(ProfileWriter, WritesANewFileInItsOrderAndReadsBack) {
  TempDir dir;
  const std::string file = dir / "new.ini";
  IniFile ini(file);
  const WindowPlacement main{10, 20, 300, 400, true};
  const WindowPlacement partial{std::nullopt, 5, std::nullopt, std::nullopt, false};
  WritePlacement(ini, "fMain", main);
  WritePlacement(ini, "fmAbout", partial);
  WritePlacement(ini, "FormSettings", WindowPlacement{});
  WriteParameterList(ini, {"", "Eng", "a;b.txt"});
  WriteValueColumnWidth(ini, 150);
  ini.Save();
  EXPECT_EQ(ReadBytes(file),
            "[TApplication.fMain]\r\nfMain_Height=400\r\nfMain_Left=10\r\nfMain_Top=20\r\nfMain_Width=300\r\n"
            "fMain_Visible=1\r\n\r\n[TApplication.fmAbout]\r\nfmAbout_Top=5\r\nfmAbout_Visible=0\r\n\r\n"
            "[TApplication.FormSettings]\r\nParameterCount=3\r\nParameterItem1=\r\nParameterItem2=Eng\r\n"
            "ParameterItem3=a;b.txt\r\nSGColumnWidth1=150\r\n");

  const IniFile back(file);
  WindowPlacement read;
  ReadPlacement(back, "fMain", read);
  EXPECT_EQ(read.Left, main.Left);
  EXPECT_EQ(read.Top, main.Top);
  EXPECT_EQ(read.Width, main.Width);
  EXPECT_EQ(read.Height, main.Height);
  EXPECT_EQ(read.Visible, main.Visible);
  EXPECT_EQ(ReadParameterList(back), (Lines{"", "Eng", "a;b.txt"}));
}

// Fewer values than the file holds: the count shrinks, the items above it stay in place.
TEST(ProfileWriter, ShorterListLeavesTheItemsAboveIt) {
  TempDir dir;
  const std::string file = dir / "p.ini";
  WriteBytes(file,
             "[TApplication.FormSettings]\r\nParameterCount=3\r\nParameterItem1=a\r\nParameterItem2=b\r\n"
             "ParameterItem3=c\r\n");
  IniFile ini(file);
  WriteParameterList(ini, {"x"});
  ini.Save();
  EXPECT_EQ(ReadBytes(file),
            "[TApplication.FormSettings]\r\nParameterCount=1\r\nParameterItem1=x\r\n"
            "ParameterItem2=b\r\nParameterItem3=c\r\n");
  EXPECT_EQ(ReadParameterList(IniFile(file)), Lines{"x"});
}

}  // namespace
}  // namespace qm::test
