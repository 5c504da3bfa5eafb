// The batch program's command line, outcome order and exit classification.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cli/Arguments.h"
#include "cli/BatchRun.h"
#include "cli/ConsoleRunView.h"

namespace qm {
namespace {

TEST(BatchArguments, WindowOptionsPassOnAndOnePlainArgumentNamesTheList) {
  struct Case {
    std::vector<std::string> Argv;
    std::vector<std::string> Options;  // after argv[0]
    std::string List;                  // "" when none
    bool Help, Error;
  };
  const std::vector<Case> cases = {
      {{"p"}, {}, "", false, false},
      {{"p", "urls.txt"}, {}, "urls.txt", false, false},
      {{"p", "-profile=a.ini", "-PARAMETERS=3=1", "x/urls.txt"},
       {"-profile=a.ini", "-PARAMETERS=3=1"},
       "x/urls.txt",
       false,
       false},
      // The option text anywhere in an argument makes it that option, as in the window.
      {{"p", "my-profile=b.ini"}, {"my-profile=b.ini"}, "", false, false},
      {{"p", "-delimiters=;:", "-dump_default_language"},
       {"-delimiters=;:", "-dump_default_language"},
       "",
       false,
       false},
      // The list may stand anywhere; a value of ours is a value whatever it holds.
      {{"p", "a.txt", "-profile=a.ini"}, {"-profile=a.ini"}, "a.txt", false, false},
      {{"p", "--report", "x-profile=y.jsonl", "a.txt"}, {}, "a.txt", false, false},
      {{"p", "--report=x-profile=y.jsonl", "a.txt"}, {}, "a.txt", false, false},
      {{"p", "--", "-"}, {}, "-", false, false},
      {{"p", "--help", "urls.txt"}, {}, "urls.txt", true, false},
      {{"p", "-h"}, {}, "", true, false},
      {{"p", "-x", "urls.txt"}, {}, "", false, true},
      {{"p", "a.txt", "b.txt"}, {}, "", false, true},
      {{"p", ""}, {}, "", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Argv));
    const BatchArguments parsed = ParseBatchArguments(c.Argv);
    std::vector<std::string> options = c.Options;
    options.insert(options.begin(), "p");
    EXPECT_EQ(parsed.Options, options);
    EXPECT_EQ(parsed.ListFile.value_or(""), c.List);
    EXPECT_EQ(parsed.Help, c.Help);
    EXPECT_EQ(!parsed.Error.empty(), c.Error) << parsed.Error;
  }
}

// Each flag's value lands where the run takes it, checked with the window's messages;
// a wrong command line names what is wrong.
TEST(BatchArguments, FlagsAndTheirErrors) {
  {
    const BatchArguments parsed = ParseBatchArguments({"p",
                                                       "--timeout",
                                                       "700",
                                                       "--slots=3",
                                                       "--method",
                                                       " get ",
                                                       "--max-bytes",
                                                       "$10",
                                                       "--delay",
                                                       "0",
                                                       "--dump-template",
                                                       "%2:s.txt",
                                                       "--dumps",
                                                       "head,body",
                                                       "--fresh",
                                                       "-q",
                                                       "--no-progress",
                                                       "--format",
                                                       "csv",
                                                       "--report",
                                                       "r.csv",
                                                       "--shard",
                                                       "2/5",
                                                       "--output-dir",
                                                       "out",
                                                       "--name",
                                                       "n",
                                                       "-"});
    ASSERT_EQ(parsed.Error, "");
    EXPECT_EQ(parsed.Rows, (std::map<ParameterRow, std::string>{{ParameterRow::Timeout, "700"},
                                                                {ParameterRow::Slots, "3"},
                                                                {ParameterRow::Method, "GET"},
                                                                {ParameterRow::MaxDownloadSize, "16"},
                                                                {ParameterRow::Delay, "0"},
                                                                {ParameterRow::DumpNameTemplate, "%2:s.txt"},
                                                                {ParameterRow::SaveRequestDump, "0"},
                                                                {ParameterRow::SaveHeadDump, "1"},
                                                                {ParameterRow::SaveBodyDump, "1"}}));
    EXPECT_TRUE(parsed.Fresh && parsed.Quiet && parsed.NoProgress);
    EXPECT_EQ(parsed.Format, RecordFormat::Csv);
    EXPECT_EQ(parsed.Report, "r.csv");
    EXPECT_EQ(parsed.Scope.ShardIndex, 2);
    EXPECT_EQ(parsed.Scope.ShardCount, 5);
    EXPECT_EQ(parsed.Scope.ResultFolder, "out");
    EXPECT_EQ(parsed.Scope.ResultName, "n");
    EXPECT_TRUE(parsed.Scope.ListFromStandardInput);
  }
  {
    const BatchArguments parsed = ParseBatchArguments({"p", "--conf", "dir/../x.ini", "-delimiters=;:"});
    ASSERT_EQ(parsed.Error, "");
    EXPECT_EQ(parsed.Options,
              (std::vector<std::string>{"p", "-delimiters=;:",
                                        "-profile=" + (std::filesystem::current_path() / "x.ini").string()}));
  }
  const std::vector<std::pair<std::vector<std::string>, std::string>> errors = {
      {{"--timeout", "0"}, "Wrong timeout"},
      {{"--timeout", "5s"}, "Wrong timeout"},
      {{"--slots", "-1"}, "Wrong threads count"},
      {{"--method", "PUT"}, "Wrong request method"},
      {{"--max-bytes", "0"}, "Wrong maximum size of downloaded data"},
      {{"--delay", "-1"}, "Wrong delay"},
      {{"--dump-template", "%d"}, "wrong dump template: "},
      {{"--dumps", "head,tail"}, "unknown dump kind 'tail' (request, head, body or none)"},
      {{"--format", "xml"}, "unknown format 'xml' (jsonl or csv)"},
      {{"--shard", "4/3"}, "wrong shard '4/3': K/N with 1 <= K <= N"},
      {{"--shard", "0/3"}, "wrong shard '0/3': K/N with 1 <= K <= N"},
      {{"--shard", "1"}, "wrong shard '1': K/N with 1 <= K <= N"},
      {{"--name", "a/b"}, "--name needs a name without '/'"},
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"--frobnicate=1"}, "unknown option '--frobnicate'"},
      {{"-z"}, "unknown option '-z'"},
      {{"-version"}, "unknown option '-v'"},
      {{"--d", "1"}, "ambiguous option '--d'"},
      {{"urls.txt", "--timeout"}, "missing value for '--timeout'"},
      {{"--fresh=1"}, "unknown option '--fresh'"},
      {{"--config", "a.ini", "-profile=b.ini"}, "--config and -profile= name two profiles"},
  };
  for (const auto& [arguments, message] : errors) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    std::vector<std::string> argv{"p"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const std::string error = ParseBatchArguments(argv).Error;
    EXPECT_EQ(error.substr(0, message.size()), message) << error;
  }
  // Whole messages: the empty name's is the start of the other's.
  EXPECT_EQ(ParseBatchArguments({"p", "--name", ""}).Error, "--name needs a name");
  EXPECT_EQ(ParseBatchArguments({"p", "--name=a/b"}).Error, "--name needs a name without '/'");
}

// Seconds with decimals, read exactly and rounded up to milliseconds; no flag keeps the
// default rule, which the scope leaves unset.
// --polite gives the recommended set; a checking flag's value goes over it, in any order.
TEST(BatchArguments, CheckingFlagsOverTheProfile) {
  struct Case {
    std::vector<std::string> Flags;
    CheckingSettings Profile;
    std::int32_t KeepConnections;
    std::string Error;
  } cases[] = {
      {{}, {}, 0, ""},
      {{}, {1}, 1, ""},
      {{"--keep-connections"}, {}, 1, ""},
      {{"--keep-connections=1"}, {}, 1, ""},
      {{"--keep-connections=0"}, {1}, 0, ""},
      {{"--polite"}, {}, 1, ""},
      {{"--keep-connections=0", "--polite"}, {}, 0, ""},
      {{"--polite", "--keep-connections=0"}, {1}, 0, ""},
      {{"--keep-connections=2"}, {}, 0, "wrong value '2' for --keep-connections: 0 to 1"},
      {{"--keep-connections=on"}, {}, 0, "wrong value 'on' for --keep-connections: 0 to 1"},
      {{"--polite=1"}, {}, 0, "unknown option '--polite'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{"p"};
    argv.insert(argv.end(), c.Flags.begin(), c.Flags.end());
    argv.push_back("list.txt");
    SCOPED_TRACE(argv.size() > 2 ? argv[1] + " " + argv[argv.size() - 2] : "none");
    const BatchArguments parsed = ParseBatchArguments(argv);
    EXPECT_EQ(parsed.Error, c.Error);
    if (!c.Error.empty()) continue;
    CheckingSettings settings = c.Profile;
    ApplyCheckingFlags(parsed, settings);
    EXPECT_EQ(settings.KeepConnections, c.KeepConnections);
  }
}

TEST(BatchArguments, MaxTimeInSeconds) {
  using std::chrono::milliseconds;
  EXPECT_FALSE(ParseBatchArguments({"p", "urls.txt"}).Scope.TotalLimit.has_value());
  const std::pair<const char*, long long> values[] = {
      {"30", 30000},    {"1.5", 1500}, {".25", 250},
      {"2.", 2000},     {"0", 0},      {"0.0001", 1},
      {"1.0010", 1001}, {"007", 7000}, {"999999999999", 999999999999000},
  };
  for (const auto& [text, ms] : values) {
    SCOPED_TRACE(text);
    const BatchArguments parsed = ParseBatchArguments({"p", std::string("--max-time=") + text});
    ASSERT_EQ(parsed.Error, "");
    EXPECT_EQ(parsed.Scope.TotalLimit, milliseconds(ms));
  }
  for (const char* text :
       {"", "-1", "+1", "abc", "1,5", "1e3", "inf", " 1", "1.2.3", ".", "1s", "1000000000000"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseBatchArguments({"p", "--max-time", text}).Error,
              std::string("wrong maximum time '") + text + "': seconds, decimals allowed, 0 for no limit");
  }
}

// Without --format the record file's name gives the format; a name that gives none is
// refused, where before the run wrote no records and said nothing.
TEST(BatchArguments, ReportFileNamesItsFormat) {
  struct Case {
    std::vector<std::string> Arguments;
    RecordFormat Format;
    bool Refused;
  };
  const std::vector<Case> cases = {
      {{"--report", "r.jsonl"}, RecordFormat::Jsonl, false},
      {{"--report", "out/R.JSONL"}, RecordFormat::Jsonl, false},
      {{"--report", "r.Csv"}, RecordFormat::Csv, false},
      {{"--report=r.csv", "--format", "jsonl"}, RecordFormat::Jsonl, false},  // the flag wins
      {{"--format", "csv", "--report", "r.txt"}, RecordFormat::Csv, false},
      {{"--report", "r.txt"}, RecordFormat::None, true},
      {{"--report", "r"}, RecordFormat::None, true},
      {{"--report", "r.json"}, RecordFormat::None, true},
      {{"--report", "r.csv.gz"}, RecordFormat::None, true},
      {{}, RecordFormat::None, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Arguments));
    std::vector<std::string> argv{"p"};
    argv.insert(argv.end(), c.Arguments.begin(), c.Arguments.end());
    const BatchArguments parsed = ParseBatchArguments(argv);
    EXPECT_EQ(parsed.Error, c.Refused ? "--report needs --format, or a file ending in .jsonl or .csv" : "");
    if (!c.Refused) {
      EXPECT_EQ(parsed.Format, c.Format);
    }
  }
}

TEST(BatchArguments, VersionIsAnOptionOfItsOwn) {
  EXPECT_TRUE(ParseBatchArguments({"p", "--version"}).Version);
  EXPECT_FALSE(ParseBatchArguments({"p", "--help"}).Version);
  EXPECT_FALSE(ParseBatchArguments({"p", "-version"}).Error.empty());
}

// Only the last part of the path changes; the folder is kept.
TEST(BatchArguments, WindowProgramIsQuillmarkInTheSameFolder) {
  EXPECT_EQ(WindowProgramPath("/opt/qm/bin/quillmark-check"), "/opt/qm/bin/quillmark");
}

// No status code: no answer, the outcome "error".
constexpr std::optional<std::int32_t> kNoAnswer;

std::vector<std::string> Names(const std::vector<std::optional<std::int32_t>>& codes) {
  std::vector<std::string> names;
  for (const auto& code : codes) names.push_back(StatusName(code));
  return names;
}

TEST(Outcomes, CodesInNumericOrderThenTheRest) {
  std::vector<std::optional<std::int32_t>> outcomes = {kNoAnswer, 404, 1000, 200, 99, 301, 0};
  std::sort(outcomes.begin(), outcomes.end(), OutcomeBefore);
  EXPECT_EQ(Names(outcomes), (std::vector<std::string>{"0", "99", "200", "301", "404", "1000", "error"}));

  OutcomeTally tally;
  for (const std::optional<std::int32_t> status : {kNoAnswer, {404}, {200}, {404}, {99}})
    tally.Add(status, "l-" + StatusName(status));
  std::vector<std::string> lines;
  for (const OutcomeCount& count : tally.Counts()) lines.push_back(OutcomeLine(count));
  EXPECT_EQ(lines, (std::vector<std::string>{"99: 1 -> l-99", "200: 1 -> l-200", "404: 2 -> l-404",
                                             "error: 1 -> l-error"}));
}

TEST(Outcomes, FailedAre4xx5xxAndError) {
  for (const std::optional<std::int32_t> status : {{400}, {404}, {499}, {500}, {599}, kNoAnswer})
    EXPECT_TRUE(IsFailedStatus(status)) << StatusName(status);
  for (const std::optional<std::int32_t> status : {0, 100, 200, 204, 301, 399, 600, 999})
    EXPECT_FALSE(IsFailedStatus(status)) << StatusName(status);
}

TEST(Outcomes, ProgressAndSummaryTexts) {
  const std::vector<OutcomeCount> tallies = {
      {200, 913, "l-200.txt"}, {404, 12, "l-404.txt"}, {kNoAnswer, 3, "l-error.txt"}};
  EXPECT_EQ(ProgressText(928, 10, 4.0, tallies),
            "done 928  busy 10  232.0 URLs/s  200: 913  404: 12  error: 3");
  EXPECT_EQ(ProgressText(0, 0, 0.0, {}), "done 0  busy 0  0.0 URLs/s");
  EXPECT_EQ(SummaryLines(tallies, 12.345),
            (std::vector<std::string>{"200: 913 -> l-200.txt", "404: 12 -> l-404.txt",
                                      "error: 3 -> l-error.txt", "elapsed: 12.35 s"}));
}

// The run's end decides the exit code: a stop is the signal's 130 and a refused or failed
// run is 1 whatever was recorded before; a completed run is 2 when an outcome failed.
TEST(ExitCodes, FromHowTheRunEndedAndItsOutcomes) {
  struct Case {
    RunEndKind Kind;
    std::vector<std::optional<std::int32_t>> Statuses;
    int Code;
  };
  const std::vector<Case> cases = {
      {RunEndKind::Completed, {}, kExitClean},
      {RunEndKind::Completed, {200, 301, 101, 999, 0}, kExitClean},
      {RunEndKind::Completed, {200, 404}, kExitFailedLinks},
      {RunEndKind::Completed, {503}, kExitFailedLinks},
      {RunEndKind::Completed, {kNoAnswer}, kExitFailedLinks},
      {RunEndKind::Stopped, {}, kExitStoppedBySignal},
      {RunEndKind::Stopped, {404}, kExitStoppedBySignal},
      {RunEndKind::Refused, {}, kExitRunFailed},
      {RunEndKind::Failed, {200}, kExitRunFailed},
      {RunEndKind::Failed, {404}, kExitRunFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(Names(c.Statuses)));
    RunEnd end;
    end.Kind = c.Kind;
    for (const auto& status : c.Statuses) end.Outcomes.push_back({status, 1, "l-" + StatusName(status)});
    EXPECT_EQ(ExitCode(end), c.Code) << static_cast<int>(c.Kind);
  }
}

}  // namespace
}  // namespace qm
