#include "settings/RecentLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TestFiles.h"

namespace qm::test {
namespace {

using Files = std::vector<std::string>;

TEST(RecentLists, MostRecentFirstWithoutRepeatsAndAtMostTen) {
  RecentLists recent;
  recent.Add("/l/a.txt");
  recent.Add("/l/b.txt");
  recent.Add("/l/c.txt");
  EXPECT_EQ(recent.Files(), (Files{"/l/c.txt", "/l/b.txt", "/l/a.txt"}));
  recent.Add("/l/a.txt");  // opened again: moves to the top, once
  EXPECT_EQ(recent.Files(), (Files{"/l/a.txt", "/l/c.txt", "/l/b.txt"}));

  // Names the reader could not give back whole are not kept.
  for (const char* unfit : {"", " /l/lead.txt", "/l/trail.txt ", "/l/two\nlines.txt", "/l/cr\r.txt"})
    recent.Add(unfit);
  EXPECT_EQ(recent.Files().size(), 3u);

  for (int i = 1; i <= 12; ++i) recent.Add("/l/" + std::to_string(i) + ".txt");
  ASSERT_EQ(recent.Files().size(), kMaxRecentLists);
  EXPECT_EQ(recent.Files().front(), "/l/12.txt");
  EXPECT_EQ(recent.Files().back(), "/l/3.txt");
}

// Only the section's own lines change: every other line of the profile stays byte for
// byte, and a profile without the section is not touched while there is no entry.
TEST(RecentLists, WrittenInTheirOwnSectionAndReadBack) {
  TempDir dir;
  const std::string file = dir / "p.ini";
  const std::string profile =
      "[TApplication.fMain]\r\nfMain_Height=200\r\n; a comment\r\n\r\n"
      "[TApplication.FormSettings]\r\nParameterCount=2\r\nParameterItem1=x\r\nParameterItem2=Eng\r\n";
  WriteBytes(file, profile);

  {
    IniFile ini(file);
    EXPECT_FALSE(RecentLists().Write(ini));
    ini.Save();
    EXPECT_EQ(ReadBytes(file), profile) << "no entry: the file as it was";
  }

  RecentLists recent;
  for (const char* list : {"/l/a.txt", "/l/b b.txt", "/l/c=d.txt"}) recent.Add(list);
  {
    IniFile ini(file);
    EXPECT_TRUE(recent.Write(ini));
    ini.Save();
  }
  EXPECT_EQ(ReadBytes(file), profile +
                                 "\r\n[Quillmark.RecentLists]\r\nList1=/l/c=d.txt\r\nList2=/l/b b.txt\r\n"
                                 "List3=/l/a.txt\r\n");
  RecentLists read;
  read.Read(IniFile(file));
  EXPECT_EQ(read.Files(), recent.Files());
}

TEST(RecentLists, ReadingSkipsEmptyAndRepeatedEntriesAndKeysBeyondTen) {
  TempDir dir;
  const std::string file = dir / "p.ini";
  std::string text = "[quillmark.recentlists]\nlist1=/l/a.txt\nList2=\nList3=/l/b.txt\nList4=/l/a.txt\n";
  for (int k = 5; k <= 11; ++k) text += "List" + std::to_string(k) + "=/l/" + std::to_string(k) + ".txt\n";
  WriteBytes(file, text);
  RecentLists recent;
  recent.Read(IniFile(file));
  EXPECT_EQ(recent.Files(), (Files{"/l/a.txt", "/l/b.txt", "/l/5.txt", "/l/6.txt", "/l/7.txt", "/l/8.txt",
                                   "/l/9.txt", "/l/10.txt"}));

  // Fewer entries than the file holds: the keys beyond them are emptied, so no old entry
  // comes back on the next read.
  RecentLists shorter;
  shorter.Add("/l/z.txt");
  IniFile ini(file);
  shorter.Write(ini);
  ini.Save();
  recent.Read(IniFile(file));
  EXPECT_EQ(recent.Files(), (Files{"/l/z.txt"}));
}

}  // namespace
}  // namespace qm::test
