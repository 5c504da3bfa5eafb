// Result file names, log lines, appended result lines and dump names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/OutputFiles.h"
#include "tests/support/TestFiles.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

class ResultFileWriting : public ::testing::Test {
 protected:
  test::TempDir dir_;
};

TEST(ResultFileName, Table) {
  struct Case {
    const char* List;
    const char* Status;
    const char* Expected;
  } cases[] = {
      {"ListOfURLs.txt", "200", "ListOfURLs-200.txt"},
      {"ListOfURLs.txt", "error", "ListOfURLs-error.txt"},
      {"links", "404", "links-404.txt"},                                      // no extension
      {"links.csv", "404", "links-404.csv"},                                  // other extension kept
      {"links.v2.lst", "200", "links.v2-200.lst"},                            // last dot only
      {".urls", "200", ".urls-200.txt"},                                      // dot first: no extension
      {"/data/links.txt/links.txt", "301", "/data/links.txt/links-301.txt"},  // directory holds the name
      {"/home/u/links/links", "200", "/home/u/links/links-200.txt"},
      {"C:\\lists\\my.list\\my.list", "500", "C:\\lists\\my.list\\my-500.list"},  // backslashes
      {"dir\\sub/mixed.txt", "200", "dir\\sub/mixed-200.txt"},                    // both kinds
      {"C:urls.txt", "200", "C:urls-200.txt"},                                    // drive colon
      {"dir.d/noext", "200", "dir.d/noext-200.txt"},                              // dot only in the directory
  };
  for (const Case& c : cases) EXPECT_EQ(ResultFileName(c.List, c.Status), c.Expected) << c.List;
  EXPECT_EQ(ListFileBase("/a/b.c/ListOfURLs.txt"), "ListOfURLs");
  EXPECT_EQ(ListFileBase("C:\\x\\list"), "list");
}

// Where a run writes its results: another folder, another name, or beside the list.
TEST(ResultFileName, InAnotherFolderOrUnderAnotherName) {
  EXPECT_EQ(ResultListPath("/l/urls.lst", "", ""), "/l/urls.lst");
  EXPECT_EQ(ResultListPath("/l/urls.lst", "out", ""), "out/urls.lst");
  EXPECT_EQ(ResultListPath("/l/urls.lst", "/out/", ""), "/out/urls.lst");
  EXPECT_EQ(ResultListPath("/l/urls.lst", "", "x"), "/l/x");
  EXPECT_EQ(ResultListPath("stdin", "out", ""), "out/stdin");
  EXPECT_EQ(ResultFileName(ResultListPath("stdin", "", ""), "200"), "stdin-200.txt");
}

// Only this list's result files go: its base, a number or "error", its extension.
TEST_F(ResultFileWriting, RemoveResultFilesTakesOnlyThisListsResults) {
  const std::vector<std::string> doomed = {"urls-200.lst", "urls-0.lst", "urls-error.lst"};
  const std::vector<std::string> kept = {"urls.lst",    "urls-200.txt",  "urls-x.lst",       "urls-.lst",
                                         "urls-2a.lst", "urls2-200.lst", "urls-200.lst.bak", "other-200.lst"};
  for (const auto* names : {&doomed, &kept})
    for (const std::string& name : *names) test::WriteBytes(dir_ / name, "x\r\n");
  EXPECT_EQ(RemoveResultFiles(dir_ / "urls.lst"), doomed.size());
  for (const std::string& name : doomed) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir_ / name)) << name;
  EXPECT_EQ(RemoveResultFiles(dir_ / "none/urls.lst"), 0u);  // no folder: nothing to remove
}

TEST(LogLine, LeadingZerosAndSeparator) {
  LocalTimeStamp t;
  t.Year = 2016, t.Month = 3, t.Day = 1, t.Hour = 14, t.Minute = 5, t.Second = 9, t.Millisecond = 7;
  EXPECT_EQ(FormatLogLine(t, "Start Processing Links"), "2016-03-01 14:05:09: Start Processing Links");
  LocalTimeStamp now = LocalTimeStamp::Now();
  EXPECT_GE(now.Year, 2024);
  EXPECT_TRUE(now.Millisecond >= 0 && now.Millisecond <= 999);
  EXPECT_TRUE(now.Hour >= 0 && now.Hour <= 23);
}

TEST_F(ResultFileWriting, AppendLineCreatesThenAppendsWithCrLf) {
  const fs::path file = dir_ / "ListOfURLs-200.txt";
  AppendLineToFile(file.string(), "http://a.example/");
  AppendLineToFile(file.string(), "http://a.example/");  // duplicates stay duplicates
  AppendLineToFile(file.string(), "http://b.example/\xc3\xa9");
  EXPECT_EQ(test::ReadBytes(file), "http://a.example/\r\nhttp://a.example/\r\nhttp://b.example/\xc3\xa9\r\n");
}

// A result file that is a link is followed only when the link is the user's own, as the
// kernel follows links in sticky folders: another user's link beside the list must not
// send the results (or the line appended) to a file of its choice.
TEST_F(ResultFileWriting, AppendLineFollowsOnlyTheUsersOwnLinks) {
  test::TempDir elsewhere;
  test::WriteBytes(elsewhere / "target.txt", "kept\r\n");
  const fs::path own = dir_ / "list-200.txt", foreign = dir_ / "list-404.txt";
  fs::create_symlink(elsewhere / "target.txt", own);
  AppendLineToFile(own.string(), "http://a.example/");
  EXPECT_EQ(test::ReadBytes(elsewhere / "target.txt"), "kept\r\nhttp://a.example/\r\n");
  EXPECT_NO_THROW(CheckResultFiles(dir_ / "list.txt"));

  fs::create_symlink(elsewhere / "target.txt", foreign);
  const uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
  if (::lchown(foreign.c_str(), other, other) != 0)
    GTEST_SKIP() << "only root can give a link to another user";
  const std::string refused =
      "Unable to open file \"" + foreign.string() + "\": a symbolic link of another user, not followed";
  for (const auto& call :
       std::vector<std::function<void()>>{[&] { AppendLineToFile(foreign.string(), "http://b.example/"); },
                                          [&] { CheckResultFiles(dir_ / "list.txt"); }}) {
    try {
      call();
      ADD_FAILURE() << "followed another user's link";
    } catch (const FileError& e) {
      EXPECT_EQ(e.what(), refused);
    }
  }
  EXPECT_EQ(test::ReadBytes(elsewhere / "target.txt"), "kept\r\nhttp://a.example/\r\n");
}

// Opening a FIFO for writing waits for a reader, and a device's open may wait too: anything
// but a regular file (or a folder, which fails its write) under a result file's name is
// refused before a run, and during one fails the append, at once and without a byte to it.
TEST_F(ResultFileWriting, ResultFilesThatAreNoRegularFilesAreRefusedWithoutWaiting) {
  const fs::path list = dir_ / "list.txt";
  const std::string path = dir_ / "list-404.txt";
  test::TempDir elsewhere;
  const std::string fifoElsewhere = elsewhere / "fifo";
  ASSERT_EQ(::mkfifo(fifoElsewhere.c_str(), 0600), 0);
  struct Descriptor {
    int Fd = -1;
    ~Descriptor() {
      if (Fd >= 0) ::close(Fd);
    }
  };
  auto makeFifo = [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); };
  struct Case {
    const char* What;
    std::function<void(Descriptor&)> Make;  // what is at path; a FIFO reader or socket kept open
  } cases[] = {
      {"a FIFO without a reader", [&](Descriptor&) { makeFifo(); }},
      {"a FIFO with a reader",
       [&](Descriptor& d) {
         makeFifo();
         d.Fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
         ASSERT_GE(d.Fd, 0);
       }},
      {"the user's own link to a FIFO", [&](Descriptor&) { fs::create_symlink(fifoElsewhere, path); }},
      {"the user's own link to a device", [&](Descriptor&) { fs::create_symlink("/dev/null", path); }},
      {"a socket",
       [&](Descriptor& d) {
         d.Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         ASSERT_LT(path.size(), sizeof address.sun_path);
         path.copy(address.sun_path, path.size());
         ASSERT_EQ(::bind(d.Fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
       }},
  };
  const std::string refused = "Unable to write file \"" + path + "\": not a regular file";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Descriptor kept;
    c.Make(kept);
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { CheckResultFiles(list); }, [&] { AppendLineToFile(path, "http://a/"); }}) {
      try {
        call();
        ADD_FAILURE() << "not refused";
      } catch (const FileError& e) {
        EXPECT_EQ(e.what(), refused);
      }
    }
    if (std::string(c.What) == "a FIFO with a reader") {
      char byte;
      EXPECT_EQ(::read(kept.Fd, &byte, 1), 0) << "written into the FIFO";  // 0: no data, no writer
    }
    fs::remove(path);
  }

  // What the first append can create, or fails at as before, is left for the run to meet.
  fs::create_directory(dir_ / "list-301.txt");
  fs::create_symlink(dir_ / "created.txt", dir_ / "list-302.txt");
  test::WriteBytes(dir_ / "list-303.txt", "kept\r\n");
  EXPECT_NO_THROW(CheckResultFiles(list));
}

TEST_F(ResultFileWriting, AppendLineErrorsNameThePathAndKeepWrittenLines) {
  const fs::path file = dir_ / "kept.txt";
  AppendLineToFile(file.string(), "first");
  const std::string bad[] = {dir_ / "missing/x.txt", dir_.Path().string()};  // no folder; a folder
  for (const std::string& path : bad) {
    try {
      AppendLineToFile(path, "line");
      ADD_FAILURE() << "no error for " << path;
    } catch (const FileError& e) {
      EXPECT_EQ(e.Path(), path);
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(test::ReadBytes(file), "first\r\n");
}

TEST(FormatText, Table) {
  const std::vector<std::string> args = {"app", "list", "17", "head", "20160214", "090507", "042", "3"};
  struct Case {
    const char* Format;
    const char* Expected;
  } cases[] = {
      {"%2:s.txt", "17.txt"},
      {"%s_%s", "app_list"},                   // sequential from argument 0
      {"%3:s-%s-%s", "head-20160214-090507"},  // continues after the indexed one
      {"%5s|%-5s|", "  app|list |"},
      {"%.2s", "ap"},
      {"%-6.3S!", "app   !"},
      {"100%%_%7:s", "100%_3"},
      {"%0:s%0:s", "appapp"},
      {"no specifiers", "no specifiers"},
      {"%1:s\\%4:s%5:s%6:s", "list\\20160214090507042"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatText(c.Format, args), c.Expected) << c.Format;
  for (const char* bad : {"%8:s", "%d", "%2:d.txt", "%s%s%s%s%s%s%s%s%s", "50%", "%-"})
    EXPECT_THROW(FormatText(bad, args), FormatError) << bad;
}

TEST(FormatDumpName, ArgumentsAndDefaultTemplate) {
  LocalTimeStamp t;
  t.Year = 2016, t.Month = 2, t.Day = 14, t.Hour = 9, t.Minute = 5, t.Second = 7, t.Millisecond = 42;
  const std::string list = "/srv/lists/ListOfURLs.txt";
  for (const char* kind : {"request", "head", "body"})
    EXPECT_EQ(FormatDumpName("%2:s.txt", "Quillmark", kind, t, 17, 4, list), "17.txt");
  EXPECT_EQ(
      FormatDumpName("%0:s_%1:s_%2:s_%3:s_%4:s_%5:s_%6:s_%7:s.txt", "Quillmark", "body", t, 17, 4, list),
      "Quillmark_ListOfURLs_17_body_20160214_090507_042_4.txt");
  const std::string fallback = FormatDumpName("%0:s", "", "head", t, 1, 1, list);
  EXPECT_FALSE(fallback.empty());
  EXPECT_EQ(fallback.find('/'), std::string::npos);
  EXPECT_EQ(fallback, "engine_tests");  // this program's file name, without directory
  EXPECT_THROW(FormatDumpName("%8:s", "Quillmark", "head", t, 1, 1, list), FormatError);
  EXPECT_THROW(FormatDumpName("%d", "Quillmark", "head", t, 1, 1, list), FormatError);
}

// The check that stands in for the names when no dump is saved fails exactly as the names
// would, also for a bad template checked right after a good one on the same thread.
TEST(FormatDumpName, CheckFailsAsTheNameWould) {
  const LocalTimeStamp t = LocalTimeStamp::Now();
  const std::string list = "/srv/lists/ListOfURLs.txt";
  const auto nameError = [&](const std::string& nameTemplate) -> std::string {
    try {
      FormatDumpName(nameTemplate, "Quillmark", "head", t, 1, 1, list);
      return "none";
    } catch (const FormatError& e) {
      return e.what();
    }
  };
  const auto checkError = [](const std::string& nameTemplate) -> std::string {
    try {
      CheckDumpNameTemplate(nameTemplate);
      return "none";
    } catch (const FormatError& e) {
      return e.what();
    }
  };
  for (int round = 0; round < 2; ++round) {
    for (const char* nameTemplate :
         {"%2:s.txt", "%7:s", "%8:s.txt", "%2:s.txt", "%d", "%0:s_%1:s_%2:s_%3:s_%4:s_%5:s_%6:s_%7:s.txt",
          "%s%s%s%s%s%s%s%s%s", "%", "%-5.2s", "%99999999:s", "", "plain.txt"}) {
      SCOPED_TRACE(nameTemplate);
      EXPECT_EQ(checkError(nameTemplate), nameError(nameTemplate));
    }
  }
}

}  // namespace
}  // namespace qm
