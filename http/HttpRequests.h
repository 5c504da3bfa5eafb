#pragma once
// Header builders and the three senders: one request per link on the worker's own client.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/LocalTime.h"
#include "http/ExchangeOptions.h"
#include "http/LinkOutcome.h"

namespace qm {

class HttpClient;
using HeaderList = std::vector<std::string>;

inline constexpr const char* kUserAgentLine =
    "User-Agent: Mozilla/5.0 (Windows NT 6.3; Trident/7.0; rv:11.0) like Gecko";

struct SplitUrlResult {
  bool Success = false;
  std::string Host, Path, Port;
  bool Secure = false;
};
SplitUrlResult SplitUrl(const std::string& url);

// The User-Agent line of a run's text (ExchangeOptions::UserAgent): kUserAgentLine without
// one, "" for an empty one (no line).
std::string UserAgentLine(const std::optional<std::string>& userAgent);

// `userAgent` as ExchangeOptions::UserAgent: none gives the program's own line.
void AddRequestHeaders(const std::string& url, HeaderList& headers,
                       const std::optional<std::string>& userAgent = std::nullopt);
void AddGetRequestHeaders(const std::string& url, HeaderList& headers,
                          const std::optional<std::string>& userAgent = std::nullopt);
void AddPostRequestHeaders(const std::string& url, HeaderList& headers, const std::string& body,
                           const std::optional<std::string>& userAgent = std::nullopt);
void FilterRequestHeaders(HeaderList& headers);

// One exchange of a sender, as its caller asks for it.
enum class SendMethod { Head, Get, Post };
const char* SendMethodName(SendMethod method);

struct SendRequest {
  SendMethod Method = SendMethod::Head;
  std::string Url;  // handed to the client unchanged
  std::string HttpVersion = "1.1";
  std::string Body;                      // POST only
  HeaderList RequestHeaders;             // as a builder left them; only the filter's survivors are sent
  std::chrono::milliseconds Timeout{0};  // the longest wait for data; 0 or less: none
  std::int32_t DownloadCap = 0;          // GET and POST: last byte of the range; 0 or less: none
  // The longest time of the whole exchange, lookup to the answer's end; 0: none.
  std::chrono::milliseconds TotalLimit{0};
  // Where the dumps go; empty: no dump. HEAD writes no body dump.
  std::string RequestDumpPath, HeaderDumpPath, BodyDumpPath;
  std::string DumpFolder;         // of the generated dump names; "": the current folder
  std::int32_t WorkerNumber = 0;  // in generated dump names only
  // The user's own lines, the proxy and the certificates; the builders took the User-Agent
  // from here too.
  ExchangeOptions Options;
  // Reuse a connection to the host left open by an earlier exchange, and leave this one
  // open for the next (HttpClient::SetKeepConnection).
  bool KeepConnection = false;
};

// What came of it: the link's outcome (answered whatever the status, or why not), and
// what the answer held.
struct SendResult {
  LinkOutcome Outcome;
  std::string ResponseHeaders;  // status line and header lines, each ended by CR LF, then CR LF
  std::string ResponseBody;     // GET and POST
};

// A sender in two halves around its transfer, for a transfer loop that runs many at once:
// BeginSend takes the start time (when a dump is wanted: it names the dumps), writes the
// request dump and sets the client up; the loop runs the client's exchange (`transferred`:
// it counts as answered); EndSend copies the answer out and writes the answer dumps.
LocalTimeStamp BeginSend(const SendRequest& request, HttpClient& client);
SendResult EndSend(const SendRequest& request, HttpClient& client, bool transferred,
                   const LocalTimeStamp& start);
// Both halves around the client's own exchange (HttpClient::Perform).
SendResult Send(const SendRequest& request, HttpClient& client);

// The three senders over Send, with their results handed back through the arguments; the
// request headers are filtered in place. Their arguments are the interface the tests pin:
// a failed exchange hands back status code 500, an empty status text and its error text;
// an answer, its status code and text and an empty error text.
bool SendHeadRequest(const std::string& url, const std::string& httpVersion, HeaderList& requestHeaders,
                     std::string& responseHeaders, std::string& errorText, std::int32_t timeout,
                     std::int32_t& statusCode, std::string& statusText, const std::string& requestDumpPath,
                     const std::string& headerDumpPath, std::int32_t workerNumber, HttpClient& client);

bool SendGetRequest(const std::string& url, const std::string& httpVersion, HeaderList& requestHeaders,
                    std::string& responseHeaders, std::string& responseBody, std::string& errorText,
                    std::int32_t timeout, std::int32_t downloadCap, std::int32_t& statusCode,
                    std::string& statusText, const std::string& requestDumpPath,
                    const std::string& headerDumpPath, const std::string& bodyDumpPath,
                    std::int32_t workerNumber, HttpClient& client);

bool SendPostRequest(const std::string& url, const std::string& httpVersion, const std::string& body,
                     HeaderList& requestHeaders, std::string& responseHeaders, std::string& responseBody,
                     std::string& errorText, std::int32_t timeout, std::int32_t downloadCap,
                     std::int32_t& statusCode, std::string& statusText, const std::string& requestDumpPath,
                     const std::string& headerDumpPath, const std::string& bodyDumpPath,
                     std::int32_t workerNumber, HttpClient& client);

}  // namespace qm
