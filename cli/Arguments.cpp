#include "cli/Arguments.h"

#include <getopt.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "common/TextUtil.h"
#include "common/Version.h"
#include "engine/OutputFiles.h"
#include "engine/UrlFilter.h"
#include "http/ExchangeOptions.h"
#include "http/TrustStore.h"

namespace qm {

namespace {

const char* const kWindowOptions[] = {"-dump_default_language", "-profile=", "-delimiters=", "-parameters="};

enum OptionId : int {
  kConfig = 1000,
  kTimeout,
  kSlots,
  kMethod,
  kMaxBytes,
  kDelay,
  kMaxTime,
  kDumpTemplate,
  kDumps,
  kOutputDir,
  kName,
  kFresh,
  kNoProgress,
  kFormat,
  kReport,
  kShard,
  kShardBy,
  kAccept,
  kInclude,
  kExclude,
  kShowVersion,
  kResume,
  kUserAgent,
  kHeader,
  kProxy,
  kCaFile,
  kInsecure,
  kPolite,
  kKeepConnections,
};

const option kLongOptions[] = {
    {"config", required_argument, nullptr, kConfig},
    {"timeout", required_argument, nullptr, kTimeout},
    {"slots", required_argument, nullptr, kSlots},
    {"method", required_argument, nullptr, kMethod},
    {"max-bytes", required_argument, nullptr, kMaxBytes},
    {"delay", required_argument, nullptr, kDelay},
    {"max-time", required_argument, nullptr, kMaxTime},
    {"dump-template", required_argument, nullptr, kDumpTemplate},
    {"dumps", required_argument, nullptr, kDumps},
    {"output-dir", required_argument, nullptr, kOutputDir},
    {"name", required_argument, nullptr, kName},
    {"fresh", no_argument, nullptr, kFresh},
    {"quiet", no_argument, nullptr, 'q'},
    {"no-progress", no_argument, nullptr, kNoProgress},
    {"format", required_argument, nullptr, kFormat},
    {"report", required_argument, nullptr, kReport},
    {"shard", required_argument, nullptr, kShard},
    {"shard-by", required_argument, nullptr, kShardBy},
    {"accept", required_argument, nullptr, kAccept},
    {"include", required_argument, nullptr, kInclude},
    {"exclude", required_argument, nullptr, kExclude},
    {"version", no_argument, nullptr, kShowVersion},
    {"resume", required_argument, nullptr, kResume},
    {"user-agent", required_argument, nullptr, kUserAgent},
    {"header", required_argument, nullptr, kHeader},
    {"proxy", required_argument, nullptr, kProxy},
    {"ca-file", required_argument, nullptr, kCaFile},
    {"insecure", no_argument, nullptr, kInsecure},
    {"polite", no_argument, nullptr, kPolite},
    {"keep-connections", optional_argument, nullptr, kKeepConnections},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};
constexpr const char* kShortOptions = ":hq";

// The long options an argument "--NAME" (no "=") may stand for: itself, or every option it
// abbreviates.
std::vector<const option*> LongOptionsNamed(const std::string& argument) {
  const std::string name = argument.substr(2);
  std::vector<const option*> found;
  for (const option* o = kLongOptions; o->name; ++o) {
    if (name == o->name) return {o};
    if (!name.empty() && std::strncmp(o->name, name.c_str(), name.size()) == 0) found.push_back(o);
  }
  return found;
}

// A whole number of the window's integer rule that is at least `least`, else `message`:
// the window's validation messages.
std::string IntegerValue(const char* text, std::int32_t least, const char* message, std::string& error) {
  std::int32_t value = 0;
  if (!TryParseInteger(text, value) || value < least) {
    error = message;
    return {};
  }
  return std::to_string(value);
}

// Seconds as "30", "1.5" or ".25", read exactly and rounded up to whole milliseconds, so
// that a limit above 0 never becomes none.
bool ParseSeconds(const std::string& text, std::chrono::milliseconds& limit) {
  const std::size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  const std::string part = point == std::string::npos ? "" : text.substr(point + 1);
  const auto digits = [](const std::string& s) {
    return s.find_first_not_of("0123456789") == std::string::npos;
  };
  // Up to 12 digits of seconds, so that the milliseconds fit their type.
  if (whole.size() + part.size() == 0 || whole.size() > 12 || !digits(whole) || !digits(part)) return false;
  long long ms = (whole.empty() ? 0 : std::stoll(whole)) * 1000 + std::stoll((part + "000").substr(0, 3));
  if (part.find_first_not_of('0', 3) != std::string::npos) ++ms;
  limit = std::chrono::milliseconds(ms);
  return true;
}

// "request,head,body" (any of them, "none" for none) to the three dump switches.
bool ParseDumps(const std::string& text, std::map<ParameterRow, std::string>& rows, std::string& error) {
  bool request = false, head = false, body = false;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    std::size_t end = text.find(',', begin);
    if (end == std::string::npos) end = text.size();
    const std::string kind = AsciiLower(TrimBlanks(text.substr(begin, end - begin)));
    if (kind == "request") {
      request = true;
    } else if (kind == "head") {
      head = true;
    } else if (kind == "body") {
      body = true;
    } else if (kind != "none") {
      error = "unknown dump kind '" + kind + "' (request, head, body or none)";
      return false;
    }
    begin = end + 1;
  }
  rows[ParameterRow::SaveRequestDump] = request ? "1" : "0";
  rows[ParameterRow::SaveHeadDump] = head ? "1" : "0";
  rows[ParameterRow::SaveBodyDump] = body ? "1" : "0";
  return true;
}

// "K/N" with 1 <= K <= N.
bool ParseShard(const std::string& text, RunScope& scope, std::string& error) {
  const std::size_t slash = text.find('/');
  std::int32_t k = 0, n = 0;
  auto digits = [](const std::string& s) {
    return !s.empty() && s.size() < 10 && s.find_first_not_of("0123456789") == std::string::npos;
  };
  if (slash != std::string::npos && digits(text.substr(0, slash)) && digits(text.substr(slash + 1))) {
    k = std::stoi(text.substr(0, slash));
    n = std::stoi(text.substr(slash + 1));
  }
  if (k < 1 || k > n) {
    error = "wrong shard '" + text + "': K/N with 1 <= K <= N";
    return false;
  }
  scope.ShardIndex = k;
  scope.ShardCount = n;
  return true;
}

// A checking setting's flag: without a value its polite value, else a value the key may hold.
bool CheckingFlag(const char* keyName, const char* flag, const std::string& value, BatchArguments& result) {
  const CheckingKey& key = *FindCheckingKey(keyName);
  std::int32_t taken = key.Polite;
  if (!value.empty() &&
      (!TryParseInteger(TrimBlanks(value), taken) || taken < key.Lowest || taken > key.Highest)) {
    result.Error = std::string("wrong value '") + value + "' for " + flag + ": " +
                   std::to_string(key.Lowest) + " to " + std::to_string(key.Highest);
    return false;
  }
  result.Checking[key.Name] = taken;
  return true;
}

// Takes one option's value into the result; false with the error set when it is wrong.
bool TakeOption(int id, const std::string& value, BatchArguments& result) {
  std::string& error = result.Error;
  auto row = [&](ParameterRow r, const std::string& text) {
    if (error.empty()) result.Rows[r] = text;
    return error.empty();
  };
  switch (id) {
    case kKeepConnections:
      return CheckingFlag("KeepConnections", "--keep-connections", value, result);
    case kConfig: {
      std::error_code ec;
      const std::filesystem::path path = std::filesystem::absolute(value, ec);
      if (value.empty() || ec) {
        error = "--config needs a file name";
        return false;
      }
      result.Options.push_back("-profile=" + path.lexically_normal().string());
      return true;
    }
    case kTimeout:
      return row(ParameterRow::Timeout, IntegerValue(value.c_str(), 1, "Wrong timeout", error));
    case kSlots:
      return row(ParameterRow::Slots, IntegerValue(value.c_str(), 1, "Wrong threads count", error));
    case kMethod: {
      const std::string method = AsciiUpper(TrimBlanks(value));
      if (method != "HEAD" && method != "GET" && method != "POST") error = "Wrong request method";
      return row(ParameterRow::Method, method);
    }
    case kMaxBytes:
      return row(ParameterRow::MaxDownloadSize,
                 IntegerValue(value.c_str(), 1, "Wrong maximum size of downloaded data", error));
    case kDelay:
      return row(ParameterRow::Delay, IntegerValue(value.c_str(), 0, "Wrong delay", error));
    case kMaxTime: {
      std::chrono::milliseconds limit{0};
      if (!ParseSeconds(value, limit)) {
        error = "wrong maximum time '" + value + "': seconds, decimals allowed, 0 for no limit";
        return false;
      }
      result.Scope.TotalLimit = limit;
      return true;
    }
    case kDumpTemplate:
      try {
        CheckDumpNameTemplate(value);
      } catch (const FormatError& e) {
        error = std::string("wrong dump template: ") + e.what();
        return false;
      }
      return row(ParameterRow::DumpNameTemplate, value);
    case kDumps:
      return ParseDumps(value, result.Rows, error);
    case kOutputDir:
      if (value.empty()) error = "--output-dir needs a folder";
      result.Scope.ResultFolder = value;
      return error.empty();
    case kName:
      if (value.empty()) {
        error = "--name needs a name";
      } else if (value.find('/') != std::string::npos) {
        error = "--name needs a name without '/'";
      }
      result.Scope.ResultName = value;
      return error.empty();
    case kFormat:
      if (value == "jsonl") {
        result.Format = RecordFormat::Jsonl;
      } else if (value == "csv") {
        result.Format = RecordFormat::Csv;
      } else {
        error = "unknown format '" + value + "' (jsonl or csv)";
      }
      return error.empty();
    case kReport:
      if (value.empty()) error = "--report needs a file name";
      result.Report = value;
      return error.empty();
    case kShard:
      return ParseShard(value, result.Scope, error);
    case kResume:
      if (value.empty()) error = "--resume needs the records' file name";
      result.Resume = value;
      return error.empty();
    case kShardBy:
      if (value != "row" && value != "host") error = "wrong shard rule '" + value + "' (row or host)";
      result.Scope.ShardByHost = value == "host";
      return error.empty();
    case kAccept:
      result.Accept = AcceptedStatuses::Parse(value, error);
      return error.empty();
    case kUserAgent:
      if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        error = "wrong --user-agent: it must not hold a line break";
      result.Scope.Exchange.UserAgent = value;
      return error.empty();
    case kHeader:
      if (const std::string why = HeaderLineError(value); !why.empty())
        error = "wrong --header '" + value + "': " + why;
      result.Scope.Exchange.Headers.push_back(value);
      return error.empty();
    case kProxy: {
      ExchangeOptions& exchange = result.Scope.Exchange;
      exchange.ProxyUrl.clear();
      if (value == "none") {
        exchange.Proxy = ProxyMode::None;
      } else if (value == "env") {
        exchange.Proxy = ProxyMode::Environment;
      } else if (const std::string why = ProxyUrlError(value); !why.empty()) {
        // The URL may hold a password: the message names the proxy without it.
        error = "wrong --proxy " +
                (value.find("://") == std::string::npos ? "'" + value + "'" : ProxyHostAndPort(value)) +
                ": " + why + " (or none, env)";
      } else {
        exchange.Proxy = ProxyMode::Given;
        exchange.ProxyUrl = value;
      }
      return error.empty();
    }
    case kCaFile:
      if (value.empty()) {
        error = "--ca-file needs a file name";
      } else if (const std::string why = CertificateFileError(value); !why.empty()) {
        error = "wrong --ca-file: " + why;
      }
      result.Scope.Exchange.CaFile = value;
      return error.empty();
    case kInsecure:
      result.Scope.Exchange.Insecure = true;
      return true;
    case kInclude:
    case kExclude: {
      const char* flag = id == kInclude ? "--include" : "--exclude";
      if (const std::string why = UrlFilter::PatternError(value); !why.empty())
        error = std::string("wrong ") + flag + " '" + value + "': " + why;
      (id == kInclude ? result.Scope.Include : result.Scope.Exclude).push_back(value);
      return error.empty();
    }
  }
  return true;
}

}  // namespace

// "-PROFILE=a" counts, and so does "lists/-profile=a", because the text may stand anywhere.
bool IsWindowOption(const std::string& argument) {
  const std::string lower = AsciiLower(argument);
  for (const char* option : kWindowOptions)
    if (lower.find(option) != std::string::npos) return true;
  return false;
}

BatchArguments ParseBatchArguments(const std::vector<std::string>& argv) {
  BatchArguments result;
  if (argv.empty()) return result;
  result.Options.push_back(argv[0]);

  // The window's options go to the window's rules as they are; getopt_long sees the rest.
  // An option's value given as the next argument is a value, whatever it holds.
  std::vector<std::string> rest{argv[0]};
  bool valueNext = false, optionsEnded = false;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& argument = argv[i];
    // "--NAME=VALUE" of an option of ours is that option, whatever its value holds.
    const bool ours = argument.rfind("--", 0) == 0 && argument.find('=') != std::string::npos &&
                      !LongOptionsNamed(argument.substr(0, argument.find('='))).empty();
    if (!valueNext && !optionsEnded && !ours && IsWindowOption(argument)) {
      result.Options.push_back(argument);
      continue;
    }
    rest.push_back(argument);
    if (valueNext) {
      valueNext = false;
    } else if (optionsEnded) {
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument.rfind("--", 0) == 0 && argument.find('=') == std::string::npos) {
      for (const option* o : LongOptionsNamed(argument))
        valueNext = valueNext || o->has_arg == required_argument;
    }
  }

  std::vector<char*> pointers;
  for (std::string& argument : rest) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  const int argc = static_cast<int>(rest.size());
  optind = 0;  // a fresh scan, also when called again
  opterr = 0;  // the messages are ours
  std::vector<std::string> lists;
  bool configSeen = false;
  for (;;) {
    int index = -1;
    const int id = getopt_long(argc, pointers.data(), kShortOptions, kLongOptions, &index);
    if (id == -1) break;
    // A long option's argument that getopt_long has just passed (it permutes the pointers).
    const std::string seen =
        optind > 0 && optind <= argc ? pointers[static_cast<std::size_t>(optind - 1)] : "";
    if (id == '?') {
      // An unknown letter, or a long option (getopt_long has passed its argument) that is
      // unknown, ambiguous or given a value it does not take.
      const bool letter = optopt > 0 && optopt < 128 && std::strchr(kShortOptions, optopt) == nullptr;
      const std::string name =
          letter ? std::string("-") + static_cast<char>(optopt) : seen.substr(0, seen.find('='));
      const bool ambiguous = !letter && optopt == 0 && LongOptionsNamed(name).size() > 1;
      result.Error = (ambiguous ? "ambiguous option '" : "unknown option '") + name + "'";
      break;
    }
    if (id == ':') {
      result.Error = "missing value for '" + seen.substr(0, seen.find('=')) + "'";
      break;
    }
    if (id == 'h') {
      result.Help = true;
    } else if (id == kShowVersion) {
      result.Version = true;
    } else if (id == 'q') {
      result.Quiet = true;
    } else if (id == kConfig) {
      configSeen = true;
      if (!TakeOption(id, optarg ? optarg : "", result)) break;
    } else if (id == kFresh) {
      result.Fresh = true;
    } else if (id == kNoProgress) {
      result.NoProgress = true;
    } else if (id == kPolite) {
      result.Polite = true;
    } else if (!TakeOption(id, optarg ? optarg : "", result)) {
      break;
    }
  }
  std::size_t profiles = 0;
  for (std::size_t i = 1; i < result.Options.size(); ++i)
    if (AsciiLower(result.Options[i]).find("-profile=") != std::string::npos) ++profiles;
  if (result.Error.empty() && configSeen && profiles > 1)
    result.Error = "--config and -profile= name two profiles";
  // The records of a resumed run are the file it goes on from, as JSON lines: the one
  // format whose lines it reads back. The list is read twice, so it must be a file.
  if (result.Error.empty() && !result.Resume.empty()) {
    if (!result.Report.empty()) {
      result.Error = "--resume FILE writes the records to FILE: no --report beside it";
    } else if (result.Format == RecordFormat::Csv) {
      result.Error = "--resume reads and writes JSON lines records, not csv";
    } else {
      result.Format = RecordFormat::Jsonl;
      result.Report = result.Resume;
    }
  }
  // A record file named for its format needs no --format; any other name would be written
  // nothing at all.
  if (result.Error.empty() && !result.Report.empty() && result.Format == RecordFormat::None) {
    const std::string name = AsciiLower(result.Report);
    const auto endsIn = [&name](const std::string& end) {
      return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
    };
    if (endsIn(".jsonl")) {
      result.Format = RecordFormat::Jsonl;
    } else if (endsIn(".csv")) {
      result.Format = RecordFormat::Csv;
    } else {
      result.Error = "--report needs --format, or a file ending in .jsonl or .csv";
    }
  }
  if (result.Error.empty())
    for (int i = optind; i < argc; ++i) lists.push_back(pointers[static_cast<std::size_t>(i)]);
  if (lists.size() > 1) {
    result.Error = "only one list file may be named: " + lists[0] + ", " + lists[1];
  } else if (lists.size() == 1 && lists[0].empty()) {
    result.Error = "the list file name is empty";
  } else if (lists.size() == 1) {
    result.ListFile = lists[0];
    result.Scope.ListFromStandardInput = lists[0] == "-";
  }
  if (result.Error.empty() && !result.Resume.empty() && result.Scope.ListFromStandardInput)
    result.Error = "--resume needs a list file, not standard input";
  return result;
}

void ApplyCheckingFlags(const BatchArguments& arguments, CheckingSettings& settings) {
  if (arguments.Polite) ApplyPoliteSet(settings);
  for (const auto& [name, value] : arguments.Checking)
    if (const CheckingKey* key = FindCheckingKey(name)) settings.*key->Field = value;
}

std::string UsageText(const std::string& defaultProfile) {
  return "Usage: quillmark-check [OPTION]... [LIST_FILE | -]\n"
         "Checks every URL of a list file as the Quillmark window does on F2, with the\n"
         "settings of the window's profile, and appends each URL to the result file of its\n"
         "outcome beside the list (LIST-200.txt, LIST-404.txt, LIST-error.txt, ...).\n"
         "\n"
         "  LIST_FILE               the list to check; replaces row 2 of the profile\n"
         "  -                       read the list from standard input; its result files are\n"
         "                          named stdin-STATUS.txt (see --name), in the current folder\n"
         "\n"
         "Settings (over the profile's values, which are over the defaults):\n"
         "  --config FILE           read the profile FILE (any path; it must exist)\n"
         "  --timeout MS            idle timeout of an exchange in milliseconds (row 3)\n"
         "  --slots N               links checked at once (row 4)\n"
         "  --method HEAD|GET|POST  request method (row 5)\n"
         "  --max-bytes N           bytes of an answer's body asked for and read (row 6)\n"
         "  --delay MS              pause of a worker after each request (row 7)\n"
         "  --max-time SECONDS      longest time of one link's exchange in all, from its name\n"
         "                          lookup to the answer's end (decimals allowed; default: 6\n"
         "                          times the timeout; 0: no limit)\n"
         "  --dump-template T       names of the dump files (row 8)\n"
         "  --dumps KINDS           dumps to write: request,head,body or none (rows 11-13)\n"
         "\n"
         "How the requests ask (the defaults leave every request as the window sends it):\n"
         "  --user-agent TEXT       the User-Agent line's text (default: the program's own\n"
         "                          browser text); '' sends no User-Agent line\n"
         "  --header 'NAME: VALUE'  send this line after the program's own; repeatable, in\n"
         "                          order. Host, Content-Length, Transfer-Encoding,\n"
         "                          Connection, Keep-Alive, Expect, TE, Trailer, Upgrade,\n"
         "                          Proxy-Connection, User-Agent and Range are refused. Dumps\n"
         "                          show the values of Authorization, Proxy-Authorization,\n"
         "                          Cookie and of names holding token, key, secret or auth\n"
         "                          as ********\n"
         "  --proxy none|env|URL    none (the default): every host directly, http_proxy and\n"
         "                          the like are ignored; env: http_proxy, https_proxy,\n"
         "                          all_proxy and no_proxy as curl reads them; URL:\n"
         "                          http://[USER:PASSWORD@]HOST[:PORT] or socks5h://... for\n"
         "                          every link (port 1080 when none is given). A password\n"
         "                          is never shown\n"
         "  --ca-file FILE          trust the certificates of FILE (PEM) beside the system's\n"
         "  --insecure              check no certificate or host name at all (the log says\n"
         "                          so once)\n"
         "\n"
         "Checking (over the profile's [Quillmark.Checking] section):\n"
         "  --polite                the recommended set for sites that are not your own:\n"
         "                          today --keep-connections\n"
         "  --keep-connections[=0|1]  links of one host reuse open connections, at most\n"
         "                          one per slot (=0: one connection per link, the default)\n"
         "\n"
         "Output:\n"
         "  --output-dir DIR        write the result files and the dumps in DIR (made when\n"
         "                          missing); an absolute dump template stays as it is\n"
         "  --name NAME             name the result files NAME-STATUS.EXT\n"
         "  --fresh                 remove this list's result files before the run\n"
         "  --format jsonl|csv      write a record per link as it is collected: url, row,\n"
         "                          outcome, status_text, error, location, elapsed_ms, worker,\n"
         "                          status, kind\n"
         "  --report FILE           write the records to FILE (default: standard output,\n"
         "                          and then the log lines go to standard error); without\n"
         "                          --format, a FILE ending in .jsonl or .csv names it\n"
         "  --shard K/N             check only the rows whose number modulo N is K-1\n"
         "  --resume FILE           go on from the records in FILE (JSON lines; made when\n"
         "                          missing): recorded rows are not checked again, this\n"
         "                          run's records are appended; with --fresh, start over\n"
         "  --shard-by row|host     which rows a shard checks: by number (row, the default),\n"
         "                          or by host, so that one shard checks each host\n"
         "  --accept LIST           count only links whose answer is in LIST as fine for the\n"
         "                          exit code, e.g. 200..299,403 (\"error\" never is); the\n"
         "                          result files and records stay as they are\n"
         "  --include REGEX         check only the lines that match REGEX (POSIX extended,\n"
         "                          anywhere in the line as written); repeatable: any of them\n"
         "  --exclude REGEX         leave out the lines that match REGEX; repeatable\n"
         "                          Lines left out are checked nowhere and counted in the\n"
         "                          summary (left out: N)\n"
         "  -q, --quiet             write no log lines\n"
         "  --no-progress           show no progress while the run goes (links done, busy,\n"
         "                          speed; for a list file also the share done, time left)\n"
         "  -h, --help              show this text and exit\n"
         "  --version               show the version and exit\n"
         "\n"
         "The window's options, taken as the window takes them:\n"
         "  -profile=NAME           use the profile NAME, which must exist: an absolute path or\n"
         "                          ~/NAME as it is, another name where the default profile is\n"
         "                          found (default: " +
         defaultProfile +
         ")\n"
         "  -parameters=ROW=VALUE&ROW=VALUE\n"
         "                          set rows for this run, e.g. -parameters=3=10000&4=50\n"
         "                          (quotes protect delimiters); over the defaults when\n"
         "                          there is no profile\n"
         "  -delimiters=XY          X instead of & between pairs, Y instead of = inside them\n"
         "  -dump_default_language  write the built-in English texts to CurrentLanguage.lng\n"
         "                          beside the default profile and exit\n"
         "\n"
         "The default profile is the window's: quillmark.ini beside the quillmark program\n"
         "when the user may write there and the program is not installed, else in\n"
         "$XDG_CONFIG_HOME/quillmark (~/.config/quillmark) when it is there, else beside the\n"
         "program; without one the defaults apply. The profile is only read, never written.\n"
         "The log lines go to standard output; progress (a line redrawn on a terminal, a plain\n"
         "line each second when TERM=dumb) and a summary of the outcomes to standard error.\n"
         "Nothing is coloured.\n"
         "Ctrl-C or SIGTERM stops the run like F2 in the window: links in flight are not\n"
         "recorded. A second Ctrl-C ends the program at once, and so does the first before\n"
         "the run has started.\n"
         "\n"
         "Exit codes:\n"
         "  0    the run ended and no link answered 4xx or 5xx or failed (\"error\"); with\n"
         "       --accept, every link's answer is in its list\n"
         "  2    the run ended and some links answered 4xx or 5xx or failed; with --accept,\n"
         "       some link's outcome is not in its list\n"
         "  1    the run failed: a wrong setting, an unreadable list, an unwritable result\n"
         "       file, a worker failure, or a wrong command line; or the records could\n"
         "       not all be written (the run went on without them)\n"
         "  130  the run was stopped by Ctrl-C or SIGTERM\n";
}

std::string VersionText() {
  return std::string("quillmark-check ") + kVersion + "\n";
}

}  // namespace qm
