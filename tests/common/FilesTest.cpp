#include "common/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tests/support/TestFiles.h"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

// Each kind of name as the existence check and the readers take it: only a regular file
// (or a link to one) is read; a FIFO or a device is refused at once, never waited on.
TEST(Files, ReadersTakeOnlyRegularFiles) {
  TempDir dir;
  WriteBytes(dir / "file", "a\r\nb");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir / "file", dir / "link");
  WriteBytes(dir / "huge", "");
  fs::resize_file(dir / "huge", kMaxWholeFileBytes + 1);  // sparse: costs no disk
  const std::string missing = std::strerror(ENOENT);
  struct Case {
    std::string Path;
    bool Exists;
    std::string Error;  // empty: read
  } cases[] = {
      {dir / "file", true, ""},
      {dir / "link", true, ""},
      {dir / "folder", false, "Unable to read file \"" + dir / "folder" + "\": not a regular file"},
      {dir / "fifo", true, "Unable to read file \"" + dir / "fifo" + "\": not a regular file"},
      {"/dev/zero", true, "Unable to read file \"/dev/zero\": not a regular file"},
      // A profile or language file is a few KB: one of many MB is refused, not split into lines.
      {dir / "huge", true, "Unable to read file \"" + dir / "huge" + "\": larger than 16 MB"},
      {dir / "missing", false, "Unable to open file \"" + dir / "missing" + "\": " + missing},
      {"", false, "Unable to open file \"\": " + missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(IsExistingFile(c.Path), c.Exists);
    if (c.Error.empty()) {
      EXPECT_EQ(ReadTextLines(c.Path), (Lines{"a", "b"}));
      continue;
    }
    try {
      ReadTextLines(c.Path);
      ADD_FAILURE() << "read without an error";
    } catch (const FileError& e) {
      EXPECT_EQ(e.Path(), c.Path);
      EXPECT_EQ(e.what(), c.Error);
    }
  }
}

// The atomic write fails in the same words as the readers, naming the path it was given.
TEST(Files, WriteErrorsNameThePath) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  struct Case {
    std::string Path;
    std::string Error;
  } cases[] = {
      {dir / "folder", "Unable to write file \"" + dir / "folder" + "\": " + std::strerror(EISDIR)},
      {dir / "none/x.txt", "Unable to write file \"" + dir / "none/x.txt" + "\": " + std::strerror(ENOENT)},
      {"", "Unable to write file \"\": no file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    try {
      WriteTextFile(c.Path, {"x"});
      ADD_FAILURE() << "written without an error";
    } catch (const FileError& e) {
      EXPECT_EQ(e.Path(), c.Path);
      EXPECT_EQ(e.what(), c.Error);
    }
  }
}

// CanReplaceFile foretells what the atomic write then does, for each kind of target.
TEST(Files, CanReplaceFileForetellsTheWrite) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  WriteBytes(dir / "plain.txt", "x");
  WriteBytes(dir / "readonly.txt", "x");
  fs::permissions(dir / "readonly.txt", fs::perms::owner_read | fs::perms::group_read);
  fs::create_symlink(dir / "plain.txt", dir / "link-plain");
  fs::create_symlink(dir / "readonly.txt", dir / "link-readonly");
  fs::create_directory(dir / "locked");
  fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  const bool root = ::geteuid() == 0;  // root may write in any folder, not in a read-only file
  struct Case {
    std::string Path;
    bool Expected;
  } cases[] = {
      {dir / "new.txt", true},        {dir / "plain.txt", true},
      {dir / "readonly.txt", false},  {dir / "link-plain", true},
      {dir / "link-readonly", false}, {dir / "folder", false},
      {dir / "none/x.txt", false},    {dir / "plain.txt/x", false},
      {dir / "locked/x.txt", root},   {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(CanReplaceFile(c.Path), c.Expected);
    bool written = true;
    try {
      WriteTextFile(c.Path, {"y"});
    } catch (const FileError&) {
      written = false;
    }
    EXPECT_EQ(written, c.Expected);
  }
  fs::permissions(dir / "locked", fs::perms::owner_all);
}

}  // namespace
}  // namespace qm::test
