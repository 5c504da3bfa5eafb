#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "common/Files.h"
#include "settings/IniFile.h"
#include "tests/support/TestFiles.h"

namespace qm::test {
namespace {

TEST(IniFile, ReadingRules) {
  TempDir dir;
  const std::string file = dir / "r.ini";
  WriteBytes(
      file,
      "\xEF\xBB\xBF[First]\n  KEY  =  spaced value  \r\nnum=$1F\rbad=12x\n[Second]\nkey=other\nempty=\n");
  IniFile ini(file);
  EXPECT_EQ(ini.ReadString("first", "key", "d"), "spaced value");
  EXPECT_EQ(ini.ReadString("FIRST", "Key", "d"), "spaced value");
  EXPECT_EQ(ini.ReadInteger("First", "num", -1), 31);
  EXPECT_EQ(ini.ReadInteger("First", "bad", -1), -1);
  EXPECT_EQ(ini.ReadInteger("First", "missing", -7), -7);
  EXPECT_EQ(ini.ReadString("Second", "key", ""), "other");
  EXPECT_TRUE(ini.HasKey("Second", "empty"));
  EXPECT_EQ(ini.ReadString("Second", "empty", "d"), "");
  EXPECT_EQ(ini.ReadString("Third", "key", "d"), "d");
}

TEST(IniFile, WritingReplacesOnlyItsEntryAndCreatesMissingFiles) {
  TempDir dir;
  const std::string file = dir / "w.ini";
  WriteBytes(file, "; c\n[S]\n A = 1 \n\n; about T\n[T]\nx=1\n");
  IniFile ini(file);
  ini.WriteString("s", "a", "2");
  ini.WriteString("S", "b", "new");
  ini.WriteString("U", "k", "v");
  ini.Save();
  EXPECT_EQ(ReadBytes(file),
            "; c\r\n[S]\r\nA=2\r\nb=new\r\n\r\n; about T\r\n[T]\r\nx=1\r\n\r\n[U]\r\nk=v\r\n");

  // A section in several blocks: reads and replacements take the first entry of a key,
  // new keys go after the last entry of the last block; keys before any section belong to none.
  const std::string blocks = dir / "blocks.ini";
  WriteBytes(blocks, "k0=x\n[S]\nA=1\na=dup\n[T]\nx=1\n[s]\nB=2\n;tail\n[ s ]\n; only a comment\n");
  IniFile split(blocks);
  EXPECT_EQ(split.ReadString("S", "a", "-"), "1");
  EXPECT_EQ(split.ReadString("S", "b", "-"), "2");
  EXPECT_FALSE(split.HasKey("S", "k0"));
  split.WriteString("S", "a", "new");
  split.WriteString("S", "c", "3");
  split.WriteString("S", "d", "4");
  split.Save();
  EXPECT_EQ(ReadBytes(blocks),
            "k0=x\r\n[S]\r\nA=new\r\na=dup\r\n[T]\r\nx=1\r\n[s]\r\nB=2\r\n;tail\r\n[ s ]\r\nc=3\r\nd=4\r\n"
            "; only a comment\r\n");

  const std::string fresh = dir / "sub-missing.ini";
  IniFile created(fresh);
  created.WriteInteger("S", "n", -5);
  created.Save();
  EXPECT_EQ(ReadBytes(fresh), "[S]\r\nn=-5\r\n");
}

// A folder reads as a missing file; a FIFO or a device is refused, never waited on.
TEST(IniFile, NamesOfNoRegularFile) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(IniFile(dir / "folder").HasKey("S", "k"));
  EXPECT_THROW(IniFile(dir / "fifo"), FileError);
  EXPECT_THROW(IniFile("/dev/zero"), FileError);
}

// A file made read-only stays as it is, whoever runs the program (root included: the
// folder would let the safe write's rename replace it); a writable one is replaced.
TEST(IniFile, ReadOnlyFilesAreNotReplaced) {
  namespace fs = std::filesystem;
  struct Case {
    const char* Name;
    fs::perms Mode;
    bool Replaced;
  } cases[] = {
      {"ReadOnlyForAll", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, false},
      {"OwnerOnlyReadOnly", fs::perms::owner_read, false},
      {"Writable", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    const std::string file = dir / "p.ini";
    WriteBytes(file, "[S]\r\nk=old\r\n");
    fs::permissions(file, c.Mode);
    IniFile ini(file);
    ini.WriteString("S", "k", "new");
    if (c.Replaced) {
      ini.Save();
      EXPECT_EQ(ReadBytes(file), "[S]\r\nk=new\r\n");
    } else {
      EXPECT_THROW(ini.Save(), FileError);
      EXPECT_THROW(WriteTextFile(file, {"x"}), FileError);
      EXPECT_EQ(ReadBytes(file), "[S]\r\nk=old\r\n");
    }
    EXPECT_EQ(fs::status(file).permissions(), c.Mode);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
  }
}

}  // namespace
}  // namespace qm::test
