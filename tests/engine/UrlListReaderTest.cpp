#include "engine/UrlListReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/FileError.h"
#include "tests/support/TestFiles.h"

namespace qm {
namespace {

class UrlListReaderTest : public ::testing::Test {
 protected:
  std::vector<std::string> ReadAll(const std::string& bytes) {
    const std::string path = dir / "list.txt";
    test::WriteBytes(path, bytes);
    UrlListReader reader;
    reader.Open(path);
    std::vector<std::string> lines;
    while (!reader.AtEnd()) lines.push_back(reader.ReadLine());
    return lines;
  }
  test::TempDir dir;
};

TEST_F(UrlListReaderTest, SplitsLinesAsTheListFormatSays) {
  const std::string longLine(100000, 'x');
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a\nb", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"\n\n", {"", ""}},
      {"a\rtail dropped\nb", {"a", "b"}},
      {"a\nb\x1a" "c\nd\n", {"a", "b"}},
      {"\x1a" "a\n", {}},
      {bom + "a\n", {bom + "a"}},
      {std::string("a\0b\n", 4) + "\xC3\x84\n", {std::string("a\0b", 3), "\xC3\x84"}},
      {longLine + "\n", {longLine}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.bytes), c.lines) << "input: " << c.bytes.substr(0, 40);
}

TEST_F(UrlListReaderTest, OpenErrorNamesThePath) {
  UrlListReader reader;
  const std::string missing = dir / "missing.txt";
  try {
    reader.Open(missing);
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
  }
  EXPECT_FALSE(reader.IsOpen());
}

TEST(NormalizeUrlLine, TrimsControlBytesAndLowersAsciiOnly) {
  EXPECT_EQ(NormalizeUrlLine(" \t\x01HTTP://Example.INVALID/Ä?Q=1\x1f \r"), "http://example.invalid/Ä?q=1");
  EXPECT_EQ(NormalizeUrlLine(" \t \x0b "), "");
}

}  // namespace
}  // namespace qm
