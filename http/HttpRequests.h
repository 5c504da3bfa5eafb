#pragma once
// Header builders and the three senders: one request per link on the worker's own client.
#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace qm
