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
    const std::string path = dir_ / "list.txt";
    test::WriteBytes(path, bytes);
    UrlListReader reader;
    reader.Open(path);
    std::vector<std::string> lines;
    while (!reader.AtEnd()) lines.push_back(reader.ReadLine());
    return lines;
  }
  test::TempDir dir_;
};

TEST_F(UrlListReaderTest, SplitsLinesAsTheListFormatSays) {
  const std::string longLine(100000, 'x');
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string Bytes;
    std::vector<std::string> Lines;
  } cases[] = {
      {"", {}},
      {"a\nb", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"\n\n", {"", ""}},
      {"a\rtail dropped\nb", {"a", "b"}},
      {"a\nb\x1a"
       "c\nd\n",
       {"a", "b"}},
      {"\x1a"
       "a\n",
       {}},
      {bom + "a\n", {bom + "a"}},
      {std::string("a\0b\n", 4) + "\xC3\x84\n", {std::string("a\0b", 3), "\xC3\x84"}},
      {longLine + "\n", {longLine}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.Bytes), c.Lines) << "input: " << c.Bytes.substr(0, 40);
}

TEST_F(UrlListReaderTest, OpenErrorNamesThePath) {
  UrlListReader reader;
  const std::string missing = dir_ / "missing.txt";
  try {
    reader.Open(missing);
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(e.Path(), missing);
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
  }
  EXPECT_FALSE(reader.IsOpen());
}

// Only the scheme and the host with its port lose their capitals: user info, path, query
// and fragment are case-sensitive on most servers and stay as written.
TEST(NormalizeUrlLine, TrimsControlBytesAndLowersOnlySchemeAndHost) {
  struct Case {
    std::string Line, Url;
  } cases[] = {
      {" \t\x01HTTP://Example.INVALID/Ä?Q=1\x1f \r", "http://example.invalid/Ä?Q=1"},
      {"HTTPS://WWW.Example.INVALID:8443/Docs/Intro", "https://www.example.invalid:8443/Docs/Intro"},
      {"http://Host.INVALID?Q=Yes#Top", "http://host.invalid?Q=Yes#Top"},
      {"http://Host.INVALID#Frag/Part", "http://host.invalid#Frag/Part"},
      {"http://Host.INVALID", "http://host.invalid"},
      {"http://User:PassWord@Host.INVALID/P", "http://User:PassWord@host.invalid/P"},
      {"http://A@B:C@Host.INVALID/P@Q", "http://A@B:C@host.invalid/P@Q"},
      {"http://[FE80::AB]:80/X", "http://[fe80::ab]:80/X"},
      {"Host.INVALID/Path?To=HTTP://Other/X", "host.invalid/Path?To=HTTP://Other/X"},
      {"User@Host.INVALID:81/Path", "User@host.invalid:81/Path"},
      {"FTP://Host.INVALID/File", "ftp://host.invalid/File"},
      {"HTTP://", "http://"},
      {"/Only/A/Path", "/Only/A/Path"},
      {" \t \x0b ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeUrlLine(c.Line), c.Url) << c.Line;
}

}  // namespace
}  // namespace qm
