// Kept connections: the links of one host share the connections a run opens, and a
// connection the server ends between two links costs no link its answer.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/ApplicationTitle.h"
#include "common/Files.h"
#include "engine/HeadlessRunView.h"
#include "engine/RunController.h"
#include "http/HttpLayer.h"
#include "settings/MessageTexts.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestFiles.h"

namespace qm {
namespace {

constexpr const char* kKeptAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

// Answers every request of the connection until the client ends it.
void AnswerEveryRequest(test::Connection& c) {
  while (!c.ReadRequest().empty())
    if (!c.Send(kKeptAnswer)) return;
}

class KeptConnectionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitHttpLayer(); }
  void SetUp() override { texts_.mCurrentLocalization = DefaultEnglishLocalization(); }

  // Checks `count` links of the server at `slots` at once; the lines of each result file.
  std::map<std::string, std::vector<std::string>> Run(const test::LoopbackServer& server, int count,
                                                      int slots, bool keep) {
    const std::string list = dir_ / "urls.txt";
    std::string text;
    for (int i = 0; i < count; ++i) text += server.Url("/" + std::to_string(i)) + "\r\n";
    test::WriteBytes(list, text);
    Settings settings;
    settings.Values[2] = list;
    settings.Values[3] = "10000";
    settings.Values[4] = std::to_string(slots);
    settings.Checking.KeepConnections = keep ? 1 : 0;
    HeadlessRunView view([](const std::string&) {});
    RunController controller(texts_, view, kApplicationTitle);
    RunToEnd(controller, view, settings);
    std::map<std::string, std::vector<std::string>> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      const std::string name = entry.path().filename().string();
      if (name == "urls.txt") continue;
      files[name] = ReadTextLines(entry.path().string());
      std::filesystem::remove(entry.path());
    }
    return files;
  }

  test::TempDir dir_;
  MessageTexts texts_;
};

// Every link recorded once as its 200, over no more connections than slots when they are
// kept, and over one connection per link when they are not.
TEST_F(KeptConnectionsTest, OneHostsLinksShareAtMostASlotsWorthOfConnections) {
  struct Case {
    bool Keep;
    int Links, Slots;
  } cases[] = {{true, 1000, 8}, {true, 300, 1}, {false, 200, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Links) + " links at " + std::to_string(c.Slots) + (c.Keep ? ", kept" : ""));
    test::LoopbackServer server(&AnswerEveryRequest);
    const auto files = Run(server, c.Links, c.Slots, c.Keep);
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(files.begin()->first, "urls-200.txt");
    const std::vector<std::string>& lines = files.begin()->second;
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(c.Links));
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), static_cast<std::size_t>(c.Links));
    EXPECT_EQ(server.Requests().size(), static_cast<std::size_t>(c.Links));
    if (c.Keep) {
      EXPECT_LE(server.ConnectionCount(), static_cast<std::size_t>(c.Slots));
    } else {
      EXPECT_EQ(server.ConnectionCount(), static_cast<std::size_t>(c.Links));
    }
  }
}

// A server ends a kept connection after its first answer: at once, when the next request
// arrives, or with a reset then. The link that meets the dead connection is asked again
// on a new one, as libcurl does for a reused connection that died before any answer.
TEST_F(KeptConnectionsTest, ConnectionTheServerEndsBetweenTwoLinksGivesNoFalseError) {
  struct Case {
    const char* Name;
    std::function<void(test::Connection&)> End;
  } cases[] = {
      {"closed after the answer", [](test::Connection& c) { c.Close(); }},
      {"closed at the next request",
       [](test::Connection& c) {
         if (!c.ReadRequest().empty()) c.Close();
       }},
      {"reset at the next request",
       [](test::Connection& c) {
         if (!c.ReadRequest().empty()) c.Reset();
       }},
  };
  constexpr int kLinks = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    test::LoopbackServer server([&c](test::Connection& connection) {
      if (connection.ReadRequest().empty() || !connection.Send(kKeptAnswer)) return;
      c.End(connection);
    });
    const auto files = Run(server, kLinks, 1, true);
    ASSERT_EQ(files.size(), 1u) << files.rbegin()->first;
    EXPECT_EQ(files.begin()->first, "urls-200.txt");
    EXPECT_EQ(files.begin()->second.size(), static_cast<std::size_t>(kLinks));
    EXPECT_EQ(server.ConnectionCount(), static_cast<std::size_t>(kLinks));
  }
}

}  // namespace
}  // namespace qm
