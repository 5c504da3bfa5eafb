#include "engine/UrlListReader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/FileError.h"
#include "http/TransportErrors.h"
#include "tests/support/TestFiles.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

class UrlListReaderTest : public ::testing::Test {
 protected:
  std::vector<std::string> ReadAll(const std::string& bytes, std::size_t bufferBytes) {
    const std::string path = dir_ / "list.txt";
    test::WriteBytes(path, bytes);
    UrlListReader reader(kKept, bufferBytes);
    reader.Open(path);
    std::vector<std::string> lines;
    while (reader.ReadLine()) lines.emplace_back(reader.Line());
    return lines;
  }
  static constexpr std::size_t kKept = kMaxRequestBytes + 1;
  test::TempDir dir_;
};

TEST_F(UrlListReaderTest, SplitsLinesAsTheListFormatSays) {
  const std::string longLine(100000, 'x');
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string Bytes;
    std::vector<std::string> Lines;  // without their leading blanks, which the run trims
  } cases[] = {
      {"", {}},
      {"a\nb", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"\n\n", {"", ""}},
      {"a\rtail dropped\nb", {"a", "b"}},
      {" \t a b \n\x01\r x\n", {"a b ", ""}},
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
  // Lines that cross the reads' boundaries come out the same.
  for (const std::size_t bufferBytes : {std::size_t{1}, std::size_t{7}, std::size_t{65536}})
    for (const Case& c : cases)
      EXPECT_EQ(ReadAll(c.Bytes, bufferBytes), c.Lines)
          << "input: " << c.Bytes.substr(0, 40) << ", read " << bufferBytes << " bytes at a time";
}

// Reading stays as the rules say; what they left unread is counted for the log line: text
// after a CR that no LF follows (a list written with CR alone), and text after a byte 26
// (an old end-of-file mark, harmless when only blanks follow it).
TEST_F(UrlListReaderTest, CountsWhatTheRulesLeaveUnread) {
  std::string crOnly;
  for (int i = 1; i <= 1000; ++i) crOnly += "http://h.invalid/" + std::to_string(i) + "\r";
  constexpr std::size_t kept = 64;  // so that a short line is over it
  const std::string overLong(kept + 10, 'x');
  struct Case {
    std::string Bytes;
    std::size_t Lines;                 // lines read
    std::vector<std::int64_t> Unread;  // LinesWithLoneCr, TextsAfterLoneCr, EndByteLine, bytes, lines
  } cases[] = {
      {"a\r\nb\r\n", 2, {0, 0, 0, -1, -1}},
      {crOnly, 1, {1, 999, 0, -1, -1}},
      {"a\rb\rc", 1, {1, 2, 0, -1, -1}},
      {"a\r \r\t\nb\r\n\r\n", 3, {0, 0, 0, -1, -1}},
      {"a\rb c\nd\r\re\nf\n", 3, {2, 2, 0, -1, -1}},
      {overLong + "\rb\n", 1, {1, 1, 0, -1, -1}},
      {"a\nb\x1a"
       "c\nd\n",
       2,
       {0, 0, 2, 4, 2}},
      {"\x1a"
       "a\n",
       0,
       {0, 0, 1, 2, 1}},
      {"a\rb\x1a"
       "c",
       1,
       {1, 1, 1, 1, 1}},
      {"a\r\x1a"
       "b",
       1,
       {0, 0, 1, 1, 1}},
      {"a\r\n\x1a", 1, {0, 0, 0, -1, -1}},
      {"a\r\n\x1a\r\n \n\x1a", 1, {0, 0, 0, -1, -1}},
  };
  for (const std::size_t bufferBytes : {std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE("input: " + c.Bytes.substr(0, 40) + ", read " + std::to_string(bufferBytes) +
                   " at a time");
      const std::string path = dir_ / "list.txt";
      test::WriteBytes(path, c.Bytes);
      UrlListReader reader(kept, bufferBytes);
      reader.Open(path);
      std::size_t lines = 0;
      while (reader.ReadLine()) ++lines;
      reader.Close();
      EXPECT_EQ(lines, c.Lines);
      const UnreadText& u = reader.Unread();
      EXPECT_EQ((std::vector<std::int64_t>{static_cast<std::int64_t>(u.LinesWithLoneCr),
                                           static_cast<std::int64_t>(u.TextsAfterLoneCr), u.EndByteLine,
                                           u.BytesAfterEndByte, u.LinesAfterEndByte}),
                c.Unread);
      EXPECT_LE(reader.MostBytesHeld(), kept + bufferBytes);
    }
  }
  // The next list starts from nothing unread.
  UrlListReader reader(kKept);
  test::WriteBytes(dir_ / "list.txt",
                   "a\rb\x1a"
                   "c\n");
  reader.Open(dir_ / "list.txt");
  while (reader.ReadLine()) {
  }
  ASSERT_EQ(reader.Unread().EndByteLine, 1);
  test::WriteBytes(dir_ / "list.txt", "a\n");
  reader.Open(dir_ / "list.txt");
  EXPECT_EQ(reader.Unread().TextsAfterLoneCr + static_cast<std::uint64_t>(reader.Unread().EndByteLine), 0u);
}

TEST(UnreadTextNotes, SayWhatWasLeftUnreadWithTheCounts) {
  struct Case {
    UnreadText Unread;
    std::vector<std::string> Notes;
  } cases[] = {
      {{}, {}},
      {{1, 999, 0, -1, -1},
       {"Lines of the list end in CR alone, which does not end a line: 1,000 lines were read as 1, and the "
        "999 that follow a lone CR were not checked"}},
      {{1, 1, 0, -1, -1},
       {"Lines of the list end in CR alone, which does not end a line: 2 lines were read as 1, and the 1 "
        "that follows a lone CR was not checked"}},
      {{0, 0, 3, 39880, 997},
       {"A byte 26 (Ctrl-Z) in line 3 ends the list: the 997 lines with text after it (39,880 bytes) were "
        "not "
        "read"}},
      {{0, 0, 1234567, 5, 1},
       {"A byte 26 (Ctrl-Z) in line 1,234,567 ends the list: the 1 line with text after it (5 bytes) was not "
        "read"}},
      {{2, 3, 9, -1, -1},
       {"Lines of the list end in CR alone, which does not end a line: 5 lines were read as 2, and the 3 "
        "that follow a lone CR were not checked",
        "A byte 26 (Ctrl-Z) in line 9 ends the list: what follows it was not read"}},
  };
  for (const Case& c : cases) EXPECT_EQ(UnreadTextNotes(c.Unread), c.Notes);
}

// What a run meets as its list: never a wait on a FIFO, never a line cut short taken as a
// URL when the list is rewritten or replaced under the reader, and a line of any length
// held only up to the kept prefix.
TEST_F(UrlListReaderTest, ListFilesThatMustNotHurt) {
  const std::string path = dir_ / "list.txt";
  const std::string huge = "http://127.0.0.1/" + std::string(20 << 20, 'x');
  struct Case {
    const char* Name;
    std::function<void()> Make;
    std::size_t ChangeAfter;  // lines read before Change runs
    std::function<void()> Change;
    std::vector<std::string> Lines;
    std::string Error;             // the FileError's text after "Unable to ...", empty: none
    std::size_t BufferBytes = 16;  // small, so that a change falls between two reads
  } cases[] = {
      {"a FIFO",
       [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       0,
       {},
       {},
       "read file \"" + path + "\": not a regular file"},
      {"a folder",
       [&] { fs::create_directory(path); },
       0,
       {},
       {},
       "read file \"" + path + "\": not a regular file"},
      {"the last line without its LF",
       [&] { test::WriteBytes(path, "http://a/1\nhttp://a/2"); },
       0,
       {},
       {"http://a/1", "http://a/2"},
       ""},
      // Rewritten in place ("> list"): the reader has read "http:" of the second line.
      {"shrunk mid-run",
       [&] { test::WriteBytes(path, "http://a/1\nhttp://a/2\nhttp://a/3\n"); },
       1,
       [&] { test::WriteBytes(path, "http://b/o"); },
       {"http://a/1"},
       "read file \"" + path + "\": it shrank while it was read"},
      // Replaced by a rename: the old list is read to its end, which then fails the run.
      {"replaced mid-run",
       [&] { test::WriteBytes(path, "http://a/1\nhttp://a/2\n"); },
       1,
       [&] {
         test::WriteBytes(path + ".new", "http://b/1\n");
         fs::rename(path + ".new", path);
       },
       {"http://a/1", "http://a/2"},
       "read file \"" + path + "\": it was replaced or removed while it was read"},
      // Rewritten in place and grown past what was read: reading on would start in the
      // middle of a new line ("http:" + "://b/20").
      {"rewritten longer mid-run",
       [&] { test::WriteBytes(path, "http://a/1\nhttp://a/2\nhttp://a/3\n"); },
       1,
       [&] { test::WriteBytes(path, "http://b/10\nhttp://b/20\nhttp://b/30\nhttp://b/40\n"); },
       {"http://a/1"},
       "read file \"" + path + "\": it was rewritten while it was read"},
      // The same size: only the time of the change tells, so the first one lies in the past.
      {"rewritten to the same size mid-run",
       [&] {
         test::WriteBytes(path, "http://a/1\nhttp://a/2\nhttp://a/3\n");
         fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1));
       },
       1,
       [&] { test::WriteBytes(path, "http://b/10\nhttp://b/20\nhttp://3\n"); },
       {"http://a/1"},
       "read file \"" + path + "\": it was rewritten while it was read"},
      {"appended to mid-run",
       [&] { test::WriteBytes(path, "http://a/1\nhttp://a/2\n"); },
       1,
       [&] { test::WriteBytes(path, "http://a/1\nhttp://a/2\nhttp://a/3\n"); },
       {"http://a/1", "http://a/2", "http://a/3"},
       ""},
      {"removed mid-run",
       [&] { test::WriteBytes(path, "http://a/1\nhttp://a/2\n"); },
       1,
       [&] { fs::remove(path); },
       {"http://a/1", "http://a/2"},
       "read file \"" + path + "\": it was replaced or removed while it was read"},
      {"a 20 MB line before a normal one",
       [&] { test::WriteBytes(path, huge + "\r\n http://a/next\n"); },
       0,
       {},
       {huge.substr(0, kKept), "http://a/next"},
       "",
       65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(path);
    c.Make();
    UrlListReader reader(kKept, c.BufferBytes);
    std::vector<std::string> lines;
    std::string error;
    bool tooLong = false;
    try {
      reader.Open(path);
      while (reader.ReadLine()) {
        lines.emplace_back(reader.Line());
        tooLong = tooLong || reader.LineTooLong();
        if (lines.size() == c.ChangeAfter && c.Change) c.Change();
      }
    } catch (const FileError& e) {
      error = std::string(e.what()).substr(std::string("Unable to ").size());
      EXPECT_EQ(e.Path(), path);
    }
    EXPECT_EQ(error, c.Error);
    ASSERT_EQ(lines.size(), c.Lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(lines[i] == c.Lines[i]) << "line " << i + 1;
    EXPECT_EQ(tooLong, c.Lines.size() > 0 && c.Lines[0].size() == kKept);
    EXPECT_LE(reader.MostBytesHeld(), kKept + c.BufferBytes) << "a line was held beyond its kept prefix";
  }
}

TEST_F(UrlListReaderTest, OpenErrorNamesThePath) {
  UrlListReader reader(kKept);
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
