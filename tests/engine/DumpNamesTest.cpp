// The names of exchange dumps: row, slot and kind from the template, and generated names
// that never replace another dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/RunController.h"
#include "tests/engine/RunFixture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestFiles.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Dump names carry the row (blank lines count), the worker's slot number and the kind;
// only the kinds switched on are written, and the run's method is the one sent.
TEST_F(RunControllerTest, DumpNamesCarryRowAndWorkerNumbersOfEachUrl) {
  test::LoopbackServer server([](test::Connection& c) { AnswerByPath(c); });
  const fs::path dumps = dir_.Path() / "dumps";
  fs::create_directory(dumps);
  WriteList("\n" + server.Url("/200/a") + "\n \r\n" + server.Url("/404/b") + "\r\n" + server.Url("/200/c") +
            "\n");
  SetThreads(3);
  settings_.Values[5] = "post";
  settings_.Values[8] = dumps.string() + "/%2:s-%3:s-%7:s.txt";
  settings_.Values[11] = "1";
  settings_.Values[12] = "0";
  settings_.Values[13] = "1";

  RunToEnd(controller_, view_, settings_);

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dumps)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"2-body-1.txt", "2-request-1.txt", "4-body-2.txt",
                                             "4-request-2.txt", "5-body-3.txt", "5-request-3.txt"}));
  const std::vector<std::string> requests = server.Requests();
  EXPECT_EQ(requests.size(), 3u);
  for (const std::string& request : requests) EXPECT_EQ(request.rfind("POST ", 0), 0u) << request;
  EXPECT_EQ(ResultFiles()["urls-404.txt"], (std::vector<std::string>{server.Url("/404/b")}));
}

// With the default template the three dumps of a link share one name, so its answer dumps
// fall back to generated names; at one worker many exchanges start in the same
// millisecond, and running the list again makes the request dumps fall back too. No dump
// may replace another.
TEST_F(RunControllerTest, GeneratedDumpNamesLoseNoDump) {
  constexpr std::size_t kLinks = 300;
  const std::string refused = "http://127.0.0.1:" + std::to_string(test::RefusedPort()) + "/";
  std::string list;
  for (std::size_t i = 0; i < kLinks; ++i) list += refused + std::to_string(i) + "\n";
  WriteList(list);
  SetThreads(1);
  settings_.Values[5] = "GET";
  for (int row : {11, 12, 13}) settings_.Values[row] = "1";
  const fs::path dumps = dir_.Path() / "dumps";
  fs::create_directory(dumps);
  struct InFolder {
    fs::path Old = fs::current_path();
    explicit InFolder(const fs::path& folder) { fs::current_path(folder); }  // where generated names go
    ~InFolder() { fs::current_path(Old); }
  };
  {
    InFolder inDumps(dumps);
    RunToEnd(controller_, view_, settings_);
    RunToEnd(controller_, view_, settings_);
  }

  std::map<std::string, std::size_t> kinds;
  for (const auto& entry : fs::directory_iterator(dumps)) {
    const std::string name = entry.path().filename().string();
    const std::string bytes = test::ReadBytes(entry.path());
    if (name.find("_Query") != std::string::npos) {
      ++kinds["request, generated"];
    } else if (name.find("_Head_Answer") != std::string::npos) {
      ++kinds["header"];
      EXPECT_EQ(bytes, "Connection refused\r\n") << name;
    } else if (name.find("_Body_Answer") != std::string::npos) {
      ++kinds["body"];
      EXPECT_EQ(bytes, "Connection refused\r\n") << name;
    } else {
      ++kinds["request, row number"];
      EXPECT_EQ(bytes.rfind("GET /", 0), 0u) << name;
    }
  }
  EXPECT_EQ(kinds, (std::map<std::string, std::size_t>{{"request, row number", kLinks},
                                                       {"request, generated", kLinks},
                                                       {"header", 2 * kLinks},
                                                       {"body", 2 * kLinks}}));
  EXPECT_EQ(ResultFiles()["urls-error.txt"].size(), 2 * kLinks);
}

}  // namespace
}  // namespace qm
