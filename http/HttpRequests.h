#pragma once
// Header builders and the three senders: one request per link on the worker's own client.
#include <cstdint>
#include <string>
#include <vector>

#include "common/LocalTime.h"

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

void AddRequestHeaders(const std::string& url, HeaderList& headers);
void AddGetRequestHeaders(const std::string& url, HeaderList& headers);
void AddPostRequestHeaders(const std::string& url, HeaderList& headers, const std::string& body);
void FilterRequestHeaders(HeaderList& headers);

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

// One exchange of a sender: its arguments, and where its results go.
enum class SendMethod { Head, Get, Post };
struct SendExchange {
  SendMethod Method;
  const std::string& Url;
  const std::string& HttpVersion;
  const std::string* Body;  // POST only
  HeaderList& RequestHeaders;
  std::string& ResponseHeaders;
  std::string* ResponseBody;  // GET and POST
  std::string& ErrorText;
  std::int32_t Timeout;
  std::int32_t DownloadCap;
  std::int32_t& StatusCode;
  std::string& StatusText;
  const std::string& RequestDumpPath;
  const std::string& HeaderDumpPath;
  const std::string* BodyDumpPath;  // GET and POST
  std::int32_t WorkerNumber;
  HttpClient& Client;
};
const char* SendMethodName(SendMethod method);

// A sender in two halves around its transfer, for a driver that runs many transfers at
// once: BeginSend clears the results, takes the start time (when a dump is wanted: it
// names the dumps), writes the request dump and sets the client up; the driver runs the
// client's exchange (`transferred`: it counts as answered); EndSend copies the answer out
// and writes the answer dumps, and returns what the sender returns.
LocalTimeStamp BeginSend(const SendExchange& exchange);
bool EndSend(const SendExchange& exchange, bool transferred, const LocalTimeStamp& start);

}  // namespace qm
