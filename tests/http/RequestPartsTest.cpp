// URL splitting, header builders and filter, request texts, dump names and files.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <utility>

#include "http/ClientUrl.h"
#include "http/ExchangeDumps.h"
#include "http/HttpClient.h"
#include "http/HttpRequests.h"
#include "http/TransportErrors.h"
#include "http/Url.h"
#include "tests/http/SendLink.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/OutcomeKindPrint.h"
#include "tests/support/TestFiles.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

TEST(SplitUrl, Table) {
  struct Case {
    const char* Url;
    bool Ok;
    const char* Host;
    const char* Path;
    const char* Port;
    bool Secure;
  } cases[] = {
      {"http://example.com/a/b?x=1&y=2", true, "example.com", "/a/b?x=1&y=2", "80", false},
      {"https://example.com/a/b?x=1&y=2", true, "example.com", "/a/b?x=1&y=2", "443", true},
      {"  http://example.com/\t\r\n", true, "example.com", "/", "80", false},  // blanks cut
      {"http://example.com:8080/p", true, "example.com", "/p", "8080", false},
      {"https://user:pass@example.com/p", true, "user", "/p", "pass@example.com", true},
      {"http://user:pass@example.com:81/p", true, "user:pass@example.com:81", "/p", "80", false},  // 3 pieces
      {"http://a::b/p", true, "a", "/p", "b", false},        // empty piece dropped
      {"http://:8080/p", true, ":8080", "/p", "80", false},  // one piece: as it was
      {"http://example.com", false, "", "", "", false},      // no "/" after the host
      {"HTTP://example.com/p", false, "", "", "", false},    // letter case significant
      {"ftp://example.com/p", false, "", "", "", false},
      {"http:///x/y", true, "/x", "/y", "80", false},      // group 2 is at least one byte
      {"http://h/a/b/", true, "h", "/a/b/", "80", false},  // shortest host
      {"", false, "", "", "", false},
      {"   ", false, "", "", "", false},
  };
  for (const Case& c : cases) {
    SplitUrlResult r = SplitUrl(c.Url);
    EXPECT_EQ(r.Success, c.Ok) << c.Url;
    EXPECT_EQ(r.Host, c.Host) << c.Url;
    EXPECT_EQ(r.Path, c.Path) << c.Url;
    EXPECT_EQ(r.Port, c.Port) << c.Url;
    EXPECT_EQ(r.Secure, c.Secure) << c.Url;
  }
}

TEST(HeaderBuilders, LinesAndFilter) {
  HeaderList get, post, noMatch;
  AddGetRequestHeaders("http://example.com:8080/x", get);
  EXPECT_EQ(get, (HeaderList{"Host: example.com", kUserAgentLine, "Connection: Keep-Alive"}));
  AddPostRequestHeaders("https://example.com/x", post, "");
  EXPECT_EQ(post, (HeaderList{"Host: example.com", kUserAgentLine, "Connection: Keep-Alive",
                              "Content-Type: application/x-www-form-urlencoded", "Content-Length: 0"}));
  HeaderList withBody;
  AddPostRequestHeaders("http://h/", withBody, "a=1&b=2");
  EXPECT_EQ(withBody.back(), "Content-Length: 7");
  AddRequestHeaders("http://example.com", noMatch);
  EXPECT_EQ(noMatch.front(), "Host: ");
  // What follows "#" is never sent, so it is no part of the host the list shows.
  for (const char* url : {"http://example.com#top", "http://example.com#top/x"}) {
    HeaderList fragment;
    AddRequestHeaders(url, fragment);
    EXPECT_EQ(fragment.front(), "Host: ") << url;
  }
  HeaderList fragmentAfterPath;
  AddRequestHeaders("http://example.com/p#top", fragmentAfterPath);
  EXPECT_EQ(fragmentAfterPath.front(), "Host: example.com");

  FilterRequestHeaders(post);
  EXPECT_EQ(post, HeaderList{kUserAgentLine});

  // Containment anywhere in the line, any letter case; the name does not matter.
  HeaderList mixed = {"X-Note: see HOST: here", "X-Keep: 1",        "Referer: http://a/?expect:",
                      "X-Connection-Id: 5",     "AUTHORIZATION: x", "Proxy-Authorization: y",
                      "User-Agent: mine",       "X-Hostname: z",    "content-length:9"};
  FilterRequestHeaders(mixed);
  EXPECT_EQ(mixed, (HeaderList{"X-Keep: 1", "X-Connection-Id: 5", "User-Agent: mine", "X-Hostname: z"}));
}

TEST(RequestTexts, BuildersAndHeaderText) {
  const HeaderList lines = {"Host: h", "X: y"};
  EXPECT_EQ(HeadersToText({}), "\r\n");
  EXPECT_EQ(HeadersToText(lines), "Host: h\r\nX: y\r\n");
  EXPECT_EQ(BuildHeadRequestText(lines, "/p", "1.1"), "HEAD /p HTTP/1.1\r\nHost: h\r\nX: y\r\n\r\n");
  EXPECT_EQ(BuildGetRequestText(lines, "", "1.0"), "GET  HTTP/1.0\r\nHost: h\r\nX: y\r\n\r\n");
  EXPECT_EQ(BuildPostRequestText(lines, "/p", "1.1", ""), "POST /p HTTP/1.1\r\nHost: h\r\nX: y\r\n\r\n\r\n");
  EXPECT_EQ(BuildPostRequestText(lines, "/p", "1.1", "a=1"),
            "POST /p HTTP/1.1\r\nHost: h\r\nX: y\r\n\r\na=1\r\n");
}

// Every part as written, "-" for a part that is absent.
TEST(Url, PartsAsWritten) {
  struct Case {
    const char* Text;
    const char *Scheme, *UserInfo, *Host, *Port, *Target, *Fragment;
  } cases[] = {
      {"HTTP://User:Pw@Host.INVALID:81/P?Q#F", "HTTP", "User:Pw", "Host.INVALID", "81", "/P?Q", "F"},
      {"https://h", "https", "-", "h", "-", "", "-"},
      {"h/x", "-", "-", "h", "-", "/x", "-"},
      {"h?q=http://o/x", "-", "-", "h", "-", "?q=http://o/x", "-"},
      {"h/a://b", "-", "-", "h", "-", "/a://b", "-"},
      {"h#a://b", "-", "-", "h", "-", "", "a://b"},
      {"a:///b", "a", "-", "", "-", "/b", "-"},
      {"http://a@b:c@h/p@q", "http", "a@b:c", "h", "-", "/p@q", "-"},
      {"http://@h", "http", "", "h", "-", "", "-"},
      {"http://h:", "http", "-", "h", "", "", "-"},
      {"http://:8080/x", "http", "-", "", "8080", "/x", "-"},
      {"http://h:1:2/", "http", "-", "h", "1:2", "/", "-"},
      {"http://[fe80::1]:81/x", "http", "-", "[fe80::1]", "81", "/x", "-"},
      {"http://[fe80::1]/x", "http", "-", "[fe80::1]", "-", "/x", "-"},
      {"http://[fe80::1/x", "http", "-", "[fe80::1", "-", "/x", "-"},
      {"http://h#", "http", "-", "h", "-", "", ""},
      {"http://h?a#b#c", "http", "-", "h", "-", "?a", "b#c"},
      {"", "-", "-", "", "-", "", "-"},
  };
  const auto shown = [](bool has, std::string_view part) {
    return has ? std::string(part) : std::string("-");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    const Url u = Url::Parse(c.Text);
    EXPECT_EQ(shown(u.HasScheme, u.Scheme), c.Scheme);
    EXPECT_EQ(shown(u.HasUserInfo, u.UserInfo), c.UserInfo);
    EXPECT_EQ(u.Host, c.Host);
    EXPECT_EQ(shown(u.HasPort, u.Port), c.Port);
    EXPECT_EQ(u.Target, c.Target);
    EXPECT_EQ(shown(u.HasFragment, u.Fragment), c.Fragment);
    const std::string userInfo = u.HasUserInfo ? std::string(u.UserInfo) + "@" : "";
    EXPECT_EQ(u.Authority, userInfo + std::string(u.HostAndPort()));
  }
}

TEST(ClientUrl, OnlyHttpAndHttpsReachTheLibrary) {
  struct Case {
    const char* Url;
    const char* Base;
    const char* Target;
    bool Secure;
    bool HasHost;
  } cases[] = {
      {"http://h/a?b", "http://h/", "/a?b", false, true},
      {"HTTPS://h:8443/a", "https://h:8443/", "/a", true, true},
      {"ftp://h/file", "http://h:21/", "/file", false, true},
      {"ftp://h:2121/file", "http://h:2121/", "/file", false, true},
      {"h/x", "http://h/", "/x", false, true},
      {"http://u:p@h/x", "http://u:p@h/", "/x", false, true},
      {"http://u@h/x", "http://h/", "/x", false, true},  // no password: no credentials
      {"http://u:@h/x", "http://h/", "/x", false, true},
      {"http://:p@h/x", "http://h/", "/x", false, true},
      {"http://[::1]:81/x", "http://[::1]:81/", "/x", false, true},
      {"ftp://[::1]/x", "http://[::1]:21/", "/x", false, true},
      {"http://h/a\r\nX: injected", "http://h/", "/a%0D%0AX:%20injected", false, true},
      // the fragment is never sent, wherever it begins
      {"http://h#frag", "http://h/", "/", false, true},
      {"http://h/bugs.html#known", "http://h/", "/bugs.html", false, true},
      {"http://h/a?q=1#f?g/h", "http://h/", "/a?q=1", false, true},
      {"http://h#top/x", "http://h/", "/", false, true},
      {"http://h:81#", "http://h:81/", "/", false, true},
      // nothing to connect to
      {"http://", "http:///", "/", false, false},
      {"https://", "https:///", "/", true, false},
      {"http:///page.html", "http:///", "/page.html", false, false},
      {"http://:8080/x", "http://:8080/", "/x", false, false},
      {"http://u:p@/x", "http://u:p@/", "/x", false, false},
      {"file:///etc/passwd", "http:///", "/etc/passwd", false, false},
      {"http://#h/x", "http:///", "/", false, false},
      // a "://" after the first "/" or "?" belongs to the path or query
      {"h/go?to=http://o/x", "http://h/", "/go?to=http://o/x", false, true},
      {"h?to=https://o/x", "http://h/", "/?to=https://o/x", false, true},
      {"h:81/https://o", "http://h:81/", "/https://o", false, true},
  };
  for (const Case& c : cases) {
    ClientUrl u = ToClientUrl(c.Url);
    EXPECT_EQ(u.Base, c.Base) << c.Url;
    EXPECT_EQ(u.Target, c.Target) << c.Url;
    EXPECT_EQ(u.Secure, c.Secure) << c.Url;
    EXPECT_EQ(u.HasHost, c.HasHost) << c.Url;
  }
}

TEST(ErrorTexts, FixedTableThenLibraryText) {
  using K = OutcomeKind;
  struct Case {
    int Code;
    long Err;
    const char* Text;
    OutcomeKind Kind;
  } cases[] = {
      {6, 0, "Host not found", K::NameNotFound},
      {7, 111, "Connection refused", K::Refused},
      {7, 101, "Network is unreachable", K::Unreachable},
      {7, 113, "No route to host", K::Unreachable},
      {7, 0, "Couldn't connect to server", K::Other},
      {28, 110, "Connection timed out", K::TimedOut},
      {28, 0, "Connection timed out", K::TimedOut},
      {56, 104, "Connection reset by peer", K::Reset},
      {52, 0, "Connection reset by peer", K::Reset},
      {18, 0, "Connection reset by peer", K::Reset},
      {60, 0, "SSL peer certificate or SSH remote key was not OK", K::Tls},
      {35, 0, "SSL connect error", K::Tls},
      {35, 104, "Connection reset by peer", K::Reset},
      {8, 0, "Weird server reply", K::MalformedAnswer},
      {3, 0, "URL using bad/illegal format or missing URL", K::BadUrl},
      {27, 0, "Out of memory", K::LocalShortage},
      {63, 0, "Maximum file size exceeded", K::TooLarge},
      // an errno left from an earlier address of the host does not describe a later failure
      {52, 111, "Connection reset by peer", K::Reset},
      {60, 113, "SSL peer certificate or SSH remote key was not OK", K::Tls},
  };
  for (const Case& c : cases) {
    const TransportError error = ClassifyTransportError(c.Code, c.Err, "");
    EXPECT_EQ(error.Text, c.Text) << c.Code;
    EXPECT_EQ(error.Kind, c.Kind) << c.Code;
  }
  EXPECT_EQ(ClassifyTransportError(60, 0, "SSL certificate problem: expired\n").Text,
            "SSL certificate problem: expired");
}

// The limit in seconds as a user would write it: no trailing zeros, no point for whole ones.
TEST(ErrorTexts, TotalLimitInSeconds) {
  const std::pair<long long, const char*> cases[] = {
      {30000, "30"}, {1500, "1.5"}, {250, "0.25"}, {1, "0.001"}, {2050, "2.05"}, {60000, "60"}, {2400, "2.4"},
  };
  for (const auto& [ms, seconds] : cases)
    EXPECT_EQ(TotalLimitErrorText(std::chrono::milliseconds(ms)),
              std::string("Answer took too long (over ") + seconds + " s in all)");
}

class DumpFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    fs::current_path(dir_.Path());  // generated names land in the current directory
  }
  void TearDown() override { fs::current_path(old_); }
  test::TempDir dir_;
  fs::path old_;
};

TEST_F(DumpFiles, DumpLineBreaks) {
  struct Case {
    std::string Text, File;
  } cases[] = {
      {"", ""},
      {"a\r\nb\r\n", "a\r\nb\r\n"},  // byte for byte
      {"a\nb", "a\r\nb\r\n"},
      {"a\rb\r", "a\r\nb\r\n"},
      {"a\n\rb", "a\r\n\r\nb\r\n"},  // LF then CR ends two lines
      {"\n", "\r\n"},
      {"x\r\n\r\n", "x\r\n\r\n"},
      {std::string("bin\0ary\xff", 8), std::string("bin\0ary\xff\r\n", 10)},
  };
  LocalTimeStamp t;
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = "t" + std::to_string(++n) + ".txt";
    EXPECT_EQ(SaveDumpFile(path, kDumpTimeFormat, kAnswerTemplate, t, 1, c.Text), path);
    EXPECT_EQ(test::ReadBytes(path), c.File);
  }
  for (std::string bad : {std::string("no/such/dir/x.txt"), dir_.Path().string()}) {
    try {
      SaveDumpFile(bad, kDumpTimeFormat, kAnswerTemplate, t, 1, "x");
      ADD_FAILURE() << bad;
    } catch (const FileError& e) {
      EXPECT_EQ(e.Path(), bad);
      EXPECT_NE(std::string(e.what()).find(bad), std::string::npos);
    }
  }
}

TEST_F(DumpFiles, DumpGoesToThePathUnlessAFileIsThere) {
  LocalTimeStamp t;
  t.Year = 2016, t.Month = 2, t.Day = 14, t.Hour = 9, t.Minute = 5, t.Second = 7, t.Millisecond = 42;
  EXPECT_EQ(FormatTimeStamp(kDumpTimeFormat, t), "2016_02_14-09_05_07-042");
  const std::string generated = "SendPostRequest_Synapse_3_2016_02_14-09_05_07-042_Query";
  auto save = [&](const std::string& path) {
    return SaveDumpFile(path, kDumpTimeFormat, kPostQueryTemplate, t, 3, "dump");
  };
  fs::create_directory("sub");
  EXPECT_EQ(save("sub/new.txt"), "sub/new.txt");
  EXPECT_EQ(save(""), generated + ".txt");
  test::WriteBytes("exists.txt", "keep");
  EXPECT_EQ(save("exists.txt"), generated + "_2.txt");
  EXPECT_EQ(test::ReadBytes("exists.txt"), "keep");
  EXPECT_EQ(test::ReadBytes("sub/new.txt"), "dump\r\n");
  // A generated name goes to the folder given for it, its counter into the name, not the folder.
  fs::create_directory("sub.d");
  for (const char* written : {".txt", "_2.txt"})
    EXPECT_EQ(SaveDumpFile("exists.txt", kDumpTimeFormat, kPostQueryTemplate, t, 3, "dump", "sub.d"),
              "sub.d/" + generated + written);
  EXPECT_EQ(SaveDumpFile("", kDumpTimeFormat, "Plain_%s", t, 3, "dump", "sub.d"), "sub.d/Plain_3");
  EXPECT_EQ(SaveDumpFile("", kDumpTimeFormat, "Plain_%s", t, 3, "dump", "sub.d"), "sub.d/Plain_3_2");
  EXPECT_EQ(test::ReadBytes("sub.d/" + generated + ".txt"), "dump\r\n");
}

// Two exchanges of one worker in the same millisecond, or a list run again in the same
// folder, give the same generated name: a counter before the extension keeps both dumps.
TEST_F(DumpFiles, GeneratedDumpNameNeverNamesAnythingThatExists) {
  LocalTimeStamp t;
  t.Year = 2016, t.Month = 2, t.Day = 14, t.Hour = 9, t.Minute = 5, t.Second = 7, t.Millisecond = 42;
  const std::string stem = "SendGetRequest_Synapse_3_2016_02_14-09_05_07-042_Query";
  auto save = [&](const char* nameTemplate, const std::string& text) {
    return SaveDumpFile("", kDumpTimeFormat, nameTemplate, t, 3, text);
  };
  EXPECT_EQ(save(kGetQueryTemplate, "first"), stem + ".txt");
  EXPECT_EQ(save(kGetQueryTemplate, "second"), stem + "_2.txt");
  fs::create_directory(stem + "_3.txt");  // a folder is taken too
  EXPECT_EQ(save(kGetQueryTemplate, "third"), stem + "_4.txt");
  EXPECT_EQ(save("Plain_%s_%s", ""), "Plain_3_2016_02_14-09_05_07-042");
  EXPECT_EQ(save("Plain_%s_%s", ""), "Plain_3_2016_02_14-09_05_07-042_2");
  EXPECT_EQ(test::ReadBytes(stem + ".txt"), "first\r\n");
  EXPECT_EQ(test::ReadBytes(stem + "_2.txt"), "second\r\n");
}

// A dump is written only into a file it creates itself: a link at a name that can be
// foreseen (the row number, the kind), dangling or not, is never written through, a
// dangling one into a missing folder fails nothing, and a generated name that is taken
// meanwhile moves on to the next counter.
TEST_F(DumpFiles, DumpsAreNeverWrittenThroughALink) {
  LocalTimeStamp t;
  t.Year = 2016, t.Month = 2, t.Day = 14, t.Hour = 9, t.Minute = 5, t.Second = 7, t.Millisecond = 42;
  const std::string generated = "SendPostRequest_Synapse_3_2016_02_14-09_05_07-042_Answer";
  test::TempDir elsewhere;
  test::WriteBytes(elsewhere / "victim.txt", "keep");
  fs::create_directory("dumps");
  struct Case {
    const char* Name;
    std::string Path;
    std::function<void()> Make;
    std::string Written;  // the name the dump goes to
  } cases[] = {
      {"a dangling link out of the folder", "dumps/1.txt",
       [&] { fs::create_symlink(elsewhere / "created.txt", "dumps/1.txt"); }, generated + ".txt"},
      {"a dangling link into a missing folder", "dumps/2.txt",
       [&] { fs::create_symlink(elsewhere / "none/created.txt", "dumps/2.txt"); }, generated + "_2.txt"},
      {"a link to a file elsewhere", "dumps/3.txt",
       [&] { fs::create_symlink(elsewhere / "victim.txt", "dumps/3.txt"); }, generated + "_3.txt"},
      {"a generated name taken by a dangling link", "dumps/4.txt",
       [&] {
         test::WriteBytes("dumps/4.txt", "an earlier dump");
         fs::create_symlink(elsewhere / "created.txt", generated + "_4.txt");
       },
       generated + "_5.txt"},
      // Its open would wait for a reader.
      {"a FIFO", "dumps/6.txt", [] { ASSERT_EQ(::mkfifo("dumps/6.txt", 0600), 0); }, generated + "_6.txt"},
      {"nothing there", "dumps/7.txt", [] {}, "dumps/7.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Make();
    EXPECT_EQ(SaveDumpFile(c.Path, kDumpTimeFormat, kAnswerTemplate, t, 3, "dump"), c.Written);
    EXPECT_EQ(test::ReadBytes(c.Written), "dump\r\n");
  }
  EXPECT_EQ(test::ReadBytes(elsewhere / "victim.txt"), "keep");
  EXPECT_FALSE(fs::exists(elsewhere / "created.txt"));
  EXPECT_FALSE(fs::exists(elsewhere / "none"));
  EXPECT_EQ(test::ReadBytes("dumps/4.txt"), "an earlier dump");
  // A folder at the path fails as before: a dump cannot go there.
  EXPECT_THROW(SaveDumpFile("dumps", kDumpTimeFormat, kAnswerTemplate, t, 3, "dump"), FileError);

  // The same through a sender, whose three dumps all meet links.
  for (const char* kind : {"request", "head", "body"})
    fs::create_symlink(elsewhere / (std::string(kind) + ".txt"), std::string("dumps/") + kind + ".txt");
  const test::Outcome o =
      test::SendLink("GET", "http://127.0.0.1:" + std::to_string(test::RefusedPort()) + "/", 0, 3000,
                     {"dumps/request.txt", "dumps/head.txt", "dumps/body.txt"});
  EXPECT_EQ(o.Error, "Connection refused");
  for (const char* kind : {"request", "head", "body"})
    EXPECT_FALSE(fs::exists(elsewhere / (std::string(kind) + ".txt"))) << kind;
}

std::vector<std::string> FilesStartingWith(const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) {
    std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

const std::string kDumpAgentLine = kUserAgentLine;

// Which answer dumps fall back decides their names: alone, the plain answer name; both
// of one exchange, the header and body names.
TEST_F(DumpFiles, AnswerDumpNamesSayHeadAndBodyOnlyWhenBothFallBack) {
  test::LoopbackServer server(test::ReplyWith("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
  struct Case {
    const char* Method;
    test::DumpPaths Paths;
    std::vector<std::string> Existing;  // files there before the exchange
    std::vector<std::string> Suffixes;  // of the generated names, sorted
  } cases[] = {
      {"HEAD", {"", "h.txt", ""}, {"h.txt"}, {"_Answer.txt"}},
      {"HEAD", {"q.txt", "q.txt", ""}, {}, {"_Answer.txt"}},
      {"GET", {"", "a.txt", "a.txt"}, {}, {"_Answer.txt"}},  // the header dump took a.txt
      {"GET", {"", "h.txt", "b.txt"}, {"b.txt"}, {"_Answer.txt"}},
      {"POST", {"", "h.txt", "b.txt"}, {"h.txt"}, {"_Answer.txt"}},
      {"GET", {"", "h.txt", "b.txt"}, {"h.txt", "b.txt"}, {"_Body_Answer.txt", "_Head_Answer.txt"}},
      {"POST", {"q.txt", "q.txt", "q.txt"}, {}, {"_Body_Answer.txt", "_Head_Answer.txt"}},
  };
  int worker = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Method) + " " + c.Paths.Request + "|" + c.Paths.Header + "|" + c.Paths.Body);
    for (const char* f : {"q.txt", "h.txt", "b.txt", "a.txt"}) fs::remove(f);
    for (const std::string& f : c.Existing) test::WriteBytes(f, "keep");
    ++worker;
    ASSERT_TRUE(test::SendLink(c.Method, server.Url("/x"), 100, 3000, c.Paths, worker).Ok);
    std::vector<std::string> suffixes;
    for (const std::string& f : FilesStartingWith("SendPostRequest_Synapse_" + std::to_string(worker) + "_"))
      suffixes.push_back(f.substr(f.find("-", f.find("-") + 1) + 4));  // after "-ZZZ"
    EXPECT_EQ(suffixes, c.Suffixes);
    for (const std::string& f : c.Existing) EXPECT_EQ(test::ReadBytes(f), "keep") << f;
  }
}

// The line of a request that begins with `name` ("Host: "), without its line end; "" if none.
std::string LineOf(const std::string& request, const std::string& name) {
  const std::size_t at = request.find("\r\n" + name);
  if (at == std::string::npos) return "";
  return request.substr(at + 2, request.find("\r\n", at + 2) - at - 2);
}

std::string DecodedBase64(const std::string& text) {
  std::string out(text.size(), '\0');
  const int n =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  out.resize(static_cast<std::size_t>(std::max(n, 0)));
  while (!out.empty() && out.back() == '\0') out.pop_back();  // the padding's bytes
  return out;
}

// For a URL with user info the builders' Host line would show the credentials: the dump
// shows the Host and Authorization lines the wire carries instead, the password masked.
TEST_F(DumpFiles, RequestDumpShowsTheWiresCredentialLinesWithThePasswordMasked) {
  test::LoopbackServer server(test::ReplyWith("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
  const std::string hostPort = "127.0.0.1:" + std::to_string(server.Port());
  const char* userInfos[] = {"User:PassWord@", "us%40er:p%3Ass@", "user@", ":secret@"};
  for (const char* userInfo : userInfos) {
    SCOPED_TRACE(userInfo);
    fs::remove("q.txt");
    const std::size_t before = server.Requests().size();
    ASSERT_TRUE(
        test::SendLink("GET", "http://" + std::string(userInfo) + hostPort + "/p", 0, 3000, {"q.txt", "", ""})
            .Ok);
    ASSERT_EQ(server.Requests().size(), before + 1);
    const std::string wire = server.Requests().back();
    const std::string dump = test::ReadBytes("q.txt");
    EXPECT_EQ(LineOf(dump, "Host: "), LineOf(wire, "Host: "));
    EXPECT_EQ(LineOf(wire, "Host: "), "Host: " + hostPort);
    const std::string sent = LineOf(wire, "Authorization: Basic ");
    const std::string shown = LineOf(dump, "Authorization: Basic ");
    EXPECT_EQ(shown.empty(), sent.empty()) << dump;
    if (!sent.empty()) {
      const std::string credentials = DecodedBase64(sent.substr(21));
      EXPECT_EQ(DecodedBase64(shown.substr(21)), credentials.substr(0, credentials.find(':')) + ":********");
    }
    EXPECT_EQ(dump.find("ass"), std::string::npos) << "the password is in the dump";
    EXPECT_EQ(dump.find("secret"), std::string::npos) << "the password is in the dump";
  }
}

// The request dump shows the request line that was sent: without the fragment, which is
// no part of the builders' Host line either.
TEST_F(DumpFiles, RequestDumpLeavesTheFragmentOutAsTheWireDoes) {
  test::LoopbackServer server(test::ReplyWith("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
  const std::string hostPort = "127.0.0.1:" + std::to_string(server.Port());
  struct Case {
    std::string Url;
    std::string Target;    // sent
    std::string DumpLine;  // the dump's request line
    std::string DumpHost;  // and its Host line
  } cases[] = {
      {"http://" + hostPort + "/page.html#sec", "/page.html", "HEAD /page.html HTTP/1.1", "Host: 127.0.0.1"},
      {"http://" + hostPort + "/a?q=1#f/g", "/a?q=1", "HEAD /a?q=1 HTTP/1.1", "Host: 127.0.0.1"},
      // nothing after the host but the fragment: the dump's empty target, as for "http://h"
      {"http://" + hostPort + "#top/x", "/", "HEAD  HTTP/1.1", "Host: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Url);
    fs::remove("q.txt");
    const std::size_t before = server.Requests().size();
    ASSERT_TRUE(test::SendLink("HEAD", c.Url, 0, 3000, {"q.txt", "", ""}).Ok);
    ASSERT_EQ(server.Requests().size(), before + 1);
    const std::string wire = server.Requests().back();
    EXPECT_EQ(wire.substr(0, wire.find("\r\n")), "HEAD " + c.Target + " HTTP/1.1");
    const std::string dump = test::ReadBytes("q.txt");
    EXPECT_EQ(dump.substr(0, dump.find("\r\n")), c.DumpLine);
    EXPECT_EQ(LineOf(dump, "Host: "), c.DumpHost);
  }
}

TEST_F(DumpFiles, SamePathForAllThreeDumpsFallsBackToDistinctAnswerNames) {
  test::LoopbackServer server(test::ReplyWith("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab\ncd"));
  ASSERT_TRUE(
      test::SendLink("GET", server.Url("/p?q"), 102400, 3000, {"same.txt", "same.txt", "same.txt"}, 4).Ok);
  EXPECT_EQ(test::ReadBytes("same.txt"), "GET /p?q HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kDumpAgentLine +
                                             "\r\nConnection: Keep-Alive\r\n\r\n");
  auto heads = FilesStartingWith("SendPostRequest_Synapse_4_");
  ASSERT_EQ(heads.size(), 2u);
  // same worker and time stamp; sorted: _Body_ before _Head_
  EXPECT_EQ(heads[0].substr(heads[0].size() - 16), "_Body_Answer.txt");
  EXPECT_EQ(heads[1].substr(heads[1].size() - 16), "_Head_Answer.txt");
  EXPECT_EQ(heads[0].substr(0, heads[0].size() - 16), heads[1].substr(0, heads[1].size() - 16));
  EXPECT_EQ(heads[0].size(),
            std::string("SendPostRequest_Synapse_4_2016_02_14-09_05_07-042_Body_Answer.txt").size());
  EXPECT_EQ(test::ReadBytes(heads[1]), "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n");
  EXPECT_EQ(test::ReadBytes(heads[0]), "ab\r\ncd\r\n");
}

TEST_F(DumpFiles, HeadRequestDumpFallsBackToGetNameAndKeepsExistingFile) {
  test::LoopbackServer server(test::ReplyWith("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
  test::WriteBytes("req.txt", "keep");
  const test::Outcome o = test::SendLink("HEAD", server.Url("/h"), 0, 3000, {"req.txt", "head.txt", ""}, 2);
  ASSERT_TRUE(o.Ok) << o.Error;
  EXPECT_EQ(o.Status, 404);
  EXPECT_EQ(test::ReadBytes("req.txt"), "keep");
  auto query = FilesStartingWith("SendGetRequest_Synapse_2_");
  ASSERT_EQ(query.size(), 1u);
  EXPECT_EQ(query[0].substr(query[0].size() - 10), "_Query.txt");
  EXPECT_EQ(test::ReadBytes(query[0]), "HEAD /h HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kDumpAgentLine +
                                           "\r\nConnection: Keep-Alive\r\n\r\n");
  EXPECT_EQ(test::ReadBytes("head.txt"), "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
}

TEST_F(DumpFiles, FailedPostDumpsErrorTextIntoBothAnswerDumps) {
  const std::string url = "http://127.0.0.1:" + std::to_string(test::RefusedPort());  // no "/" after host
  EXPECT_FALSE(test::SendLink("POST", url, 102400, 3000, {"q.txt", "h.txt", "b.txt"}).Ok);
  EXPECT_EQ(test::ReadBytes("q.txt"),
            "POST  HTTP/1.1\r\nHost: \r\n" + kDumpAgentLine +
                "\r\nConnection: Keep-Alive\r\nContent-Type: application/x-www-form-urlencoded"
                "\r\nContent-Length: 0\r\n\r\n\r\n");
  EXPECT_EQ(test::ReadBytes("h.txt"), "Connection refused\r\n");
  EXPECT_EQ(test::ReadBytes("b.txt"), "Connection refused\r\n");
}

// A request value has room for what any method takes; each method uses its own part:
// HEAD asks for no range, reads no body and writes no body dump, and only POST sends a
// body. So a request with the rest filled in goes out and is dumped as one without it.
TEST_F(DumpFiles, RequestFieldsOfOtherMethodsAreLeftUnused) {
  test::LoopbackServer server(test::ReplyWith("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
  struct Case {
    SendMethod Method;
    std::int32_t Cap;
    const char* BodyDump;
  } cases[] = {{SendMethod::Head, 7, "body.txt"}, {SendMethod::Get, 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(SendMethodName(c.Method));
    SendRequest plain;
    plain.Method = c.Method;
    plain.Url = server.Url("/x");
    plain.Timeout = std::chrono::milliseconds(3000);
    AddGetRequestHeaders(plain.Url, plain.RequestHeaders);
    plain.RequestDumpPath = "plain.txt";
    SendRequest filled = plain;
    filled.Body = "a=1";
    filled.DownloadCap = c.Cap;
    filled.RequestDumpPath = "filled.txt";
    filled.BodyDumpPath = c.BodyDump;
    HttpClient first, second;
    const SendResult plainResult = Send(plain, first);
    const SendResult filledResult = Send(filled, second);
    ASSERT_TRUE(plainResult.Outcome.Answered()) << plainResult.Outcome.Text;
    ASSERT_TRUE(filledResult.Outcome.Answered()) << filledResult.Outcome.Text;
    EXPECT_EQ(filledResult.Outcome.StatusCode, 200);
    EXPECT_EQ(filledResult.ResponseHeaders, plainResult.ResponseHeaders);
    EXPECT_EQ(filledResult.ResponseBody, plainResult.ResponseBody);
    const std::vector<std::string> wire = server.Requests();
    ASSERT_GE(wire.size(), 2u);
    EXPECT_EQ(wire[wire.size() - 1], wire[wire.size() - 2]);
    EXPECT_EQ(test::ReadBytes("filled.txt"), test::ReadBytes("plain.txt"));
    if (*c.BodyDump) {
      EXPECT_FALSE(fs::exists(c.BodyDump));
    }
  }
}

TEST_F(DumpFiles, FailingRequestDumpMeansNoRequestIsSent) {
  test::LoopbackServer server(test::ReplyWith("HTTP/1.1 200 OK\r\n\r\n"));
  EXPECT_THROW(test::SendLink("GET", server.Url("/"), 10, 3000, {"missing/q.txt", "", ""}), FileError);
  EXPECT_EQ(server.ConnectionCount(), 0u);
  // the senders' locks were released on the way out
  EXPECT_TRUE(test::SendLink("GET", server.Url("/"), 10).Ok);
}

}  // namespace
}  // namespace qm
