#include "common/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
  struct Case {
    std::string Path;
    bool Exists;
    const char* Error;  // nullptr: read
  } cases[] = {
      {dir / "file", true, nullptr},
      {dir / "link", true, nullptr},
      {dir / "folder", false, "is not a regular file"},
      {dir / "fifo", true, "is not a regular file"},
      {"/dev/zero", true, "is not a regular file"},
      {dir / "missing", false, "does not exist"},
      {"", false, "does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(IsExistingFile(c.Path), c.Exists);
    if (!c.Error) {
      EXPECT_EQ(ReadTextLines(c.Path), (Lines{"a", "b"}));
      continue;
    }
    try {
      ReadTextLines(c.Path);
      ADD_FAILURE() << "read without an error";
    } catch (const FileError& e) {
      EXPECT_EQ(e.Path(), c.Path);
      EXPECT_NE(std::string(e.what()).find(c.Error), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace qm::test
