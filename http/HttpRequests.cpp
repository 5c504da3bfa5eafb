#include "http/HttpRequests.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "common/Files.h"
#include "common/TextUtil.h"
#include "http/ExchangeDumps.h"
#include "http/HttpClient.h"
#include "http/RequestLocks.h"

namespace qm {

std::mutex SenderStartLock;
std::mutex RequestDumpLock;
std::mutex SenderSetupLock;
std::mutex SenderResultLock;
std::mutex HeaderDumpLock;
std::mutex BodyDumpLock;

namespace {
constexpr const char* kFormContentType = "application/x-www-form-urlencoded";
}

// Behaves as the regular expression ^htt(p|ps)://(.+?)/(.*)$ with letter case significant
// and "." matching any byte; written out by hand since it runs once per link.
SplitUrlResult SplitUrl(const std::string& url) {
  SplitUrlResult r;
  const std::string u = TrimBlanks(url);
  if (u.empty()) return r;
  std::string_view rest(u);
  bool secure;
  if (rest.substr(0, 7) == "http://") {
    secure = false;
    rest.remove_prefix(7);
  } else if (rest.substr(0, 8) == "https://") {
    secure = true;
    rest.remove_prefix(8);
  } else {
    return r;
  }
  // Group 2 is at least one byte long, so the "/" that ends it is searched from index 1.
  std::size_t slash = rest.size() > 1 ? rest.find('/', 1) : std::string_view::npos;
  if (slash == std::string_view::npos) return r;
  r.Host = std::string(rest.substr(0, slash));
  r.Path = "/" + std::string(rest.substr(slash + 1));
  r.Port = secure ? "443" : "80";
  r.Secure = secure;
  if (r.Host.find(':') != std::string::npos) {
    std::vector<std::string_view> pieces;
    std::string_view h(r.Host);
    std::size_t start = 0;
    while (start <= h.size()) {
      std::size_t colon = h.find(':', start);
      std::size_t end = colon == std::string_view::npos ? h.size() : colon;
      if (end > start) pieces.push_back(h.substr(start, end - start));
      if (colon == std::string_view::npos) break;
      start = colon + 1;
    }
    if (pieces.size() == 2) {
      std::string host(pieces[0]), port(pieces[1]);
      r.Host = std::move(host);
      r.Port = std::move(port);
    }
  }
  r.Success = !r.Host.empty() && !r.Path.empty();
  return r;
}

void AddRequestHeaders(const std::string& url, HeaderList& headers) {
  const SplitUrlResult split = SplitUrl(url);
  headers.push_back(split.Success ? "Host: " + split.Host : std::string("Host: "));
  headers.emplace_back(kUserAgentLine);
  headers.emplace_back("Connection: Keep-Alive");
}

void AddGetRequestHeaders(const std::string& url, HeaderList& headers) {
  AddRequestHeaders(url, headers);
}

void AddPostRequestHeaders(const std::string& url, HeaderList& headers, const std::string& body) {
  AddRequestHeaders(url, headers);
  headers.push_back(std::string("Content-Type: ") + kFormContentType);
  headers.push_back("Content-Length: " + std::to_string(body.size()));
}

void FilterRequestHeaders(HeaderList& headers) {
  static constexpr std::array<std::string_view, 7> kClientOwned = {
      "expect:",        "content-length:",      "content-type:", "connection:",
      "authorization:", "proxy-authorization:", "host:"};
  // One lower-case copy buffer a thread, reused for every line of every request.
  thread_local std::string lower;
  auto clientOwned = [](const std::string& line) {
    lower.assign(line);
    for (char& c : lower) c = AsciiLowerChar(c);
    return std::any_of(kClientOwned.begin(), kClientOwned.end(),
                       [](std::string_view key) { return lower.find(key) != std::string::npos; });
  };
  headers.erase(std::remove_if(headers.begin(), headers.end(), clientOwned), headers.end());
}

LocalTimeStamp BeginSend(const SendExchange& x) {
  LocalTimeStamp start;
  {
    std::lock_guard<std::mutex> lock(SenderStartLock);
    x.ResponseHeaders.clear();
    if (x.ResponseBody) x.ResponseBody->clear();
    x.ErrorText.clear();
    x.StatusCode = 500;
    x.StatusText.clear();
    // The start time names the dumps and nothing else (the clock takes a process-wide lock).
    if (!x.RequestDumpPath.empty() || !x.HeaderDumpPath.empty() ||
        (x.BodyDumpPath && !x.BodyDumpPath->empty()))
      start = LocalTimeStamp::Now();
  }

  if (!x.RequestDumpPath.empty()) {
    const std::string path = SplitUrl(x.Url).Path;
    const std::vector<std::string> headers = RequestDumpHeaders(x.RequestHeaders, x.Url);
    std::string text;
    const char* nameTemplate = kGetQueryTemplate;  // HEAD shares the GET name
    switch (x.Method) {
      case SendMethod::Head:
        text = BuildHeadRequestText(headers, path, x.HttpVersion);
        break;
      case SendMethod::Get:
        text = BuildGetRequestText(headers, path, x.HttpVersion);
        break;
      case SendMethod::Post:
        text = BuildPostRequestText(headers, path, x.HttpVersion, *x.Body);
        nameTemplate = kPostQueryTemplate;
        break;
    }
    std::lock_guard<std::mutex> lock(RequestDumpLock);
    SaveDumpFile(x.RequestDumpPath, kDumpTimeFormat, nameTemplate, start, x.WorkerNumber, text);
  }

  {
    std::lock_guard<std::mutex> lock(SenderSetupLock);
    if (x.Method == SendMethod::Post) x.Client.SetMimeType(kFormContentType);
    x.Client.SetProtocol(x.HttpVersion);
    x.Client.SetTimeout(x.Timeout);
    if (x.Method != SendMethod::Head && x.DownloadCap > 0) {
      x.Client.SetRange(0, x.DownloadCap);
      // A server that ignores the range must not hold the worker: keep what was asked for.
      x.Client.SetBodyLimit(static_cast<std::int64_t>(x.DownloadCap) + 1);
    }
    FilterRequestHeaders(x.RequestHeaders);
    for (const std::string& line : x.RequestHeaders) x.Client.AddHeader(line);
    if (x.Method == SendMethod::Post) x.Client.SetDocument(*x.Body);
  }
  return start;
}

const char* SendMethodName(SendMethod method) {
  return method == SendMethod::Head ? "HEAD" : method == SendMethod::Get ? "GET" : "POST";
}

bool EndSend(const SendExchange& x, bool transferred, const LocalTimeStamp& start) {
  bool result = false;
  {
    std::lock_guard<std::mutex> lock(SenderResultLock);
    if (transferred) {
      x.StatusCode = x.Client.ResultCode();
      x.StatusText = x.Client.ResultString();
      for (const std::string& line : x.Client.ResponseHeaders()) {
        x.ResponseHeaders += line;
        x.ResponseHeaders += "\r\n";
      }
      if (x.ResponseBody) *x.ResponseBody = x.Client.TakeDocument();
      result = true;
    } else {
      x.ErrorText = x.Client.LastErrorText();
    }
  }

  // An answer dump that falls back alone gets the plain answer name; when both do, their
  // names say which is the header and which the body.
  const bool bothAnswersFallBack = !x.HeaderDumpPath.empty() && x.BodyDumpPath && !x.BodyDumpPath->empty() &&
                                   IsDumpPathTaken(x.HeaderDumpPath) && IsDumpPathTaken(*x.BodyDumpPath);

  if (!x.HeaderDumpPath.empty()) {
    std::lock_guard<std::mutex> lock(HeaderDumpLock);
    SaveDumpFile(x.HeaderDumpPath, kDumpTimeFormat,
                 bothAnswersFallBack ? kHeadAnswerTemplate : kAnswerTemplate, start, x.WorkerNumber,
                 x.ErrorText.empty() ? x.ResponseHeaders : x.ErrorText);
  }

  if (x.BodyDumpPath && !x.BodyDumpPath->empty()) {
    std::lock_guard<std::mutex> lock(BodyDumpLock);
    SaveDumpFile(*x.BodyDumpPath, kDumpTimeFormat,
                 bothAnswersFallBack ? kBodyAnswerTemplate : kAnswerTemplate, start, x.WorkerNumber,
                 x.ErrorText.empty() ? *x.ResponseBody : x.ErrorText);
  }
  return result;
}

namespace {

bool Send(const SendExchange& x) {
  const LocalTimeStamp start = BeginSend(x);
  const bool transferred = x.Client.Perform(SendMethodName(x.Method), x.Url);
  return EndSend(x, transferred, start);
}

}  // namespace

bool SendHeadRequest(const std::string& url, const std::string& httpVersion, HeaderList& requestHeaders,
                     std::string& responseHeaders, std::string& errorText, std::int32_t timeout,
                     std::int32_t& statusCode, std::string& statusText, const std::string& requestDumpPath,
                     const std::string& headerDumpPath, std::int32_t workerNumber, HttpClient& client) {
  return Send({SendMethod::Head, url, httpVersion, nullptr, requestHeaders, responseHeaders, nullptr,
               errorText, timeout, 0, statusCode, statusText, requestDumpPath, headerDumpPath, nullptr,
               workerNumber, client});
}

bool SendGetRequest(const std::string& url, const std::string& httpVersion, HeaderList& requestHeaders,
                    std::string& responseHeaders, std::string& responseBody, std::string& errorText,
                    std::int32_t timeout, std::int32_t downloadCap, std::int32_t& statusCode,
                    std::string& statusText, const std::string& requestDumpPath,
                    const std::string& headerDumpPath, const std::string& bodyDumpPath,
                    std::int32_t workerNumber, HttpClient& client) {
  return Send({SendMethod::Get, url, httpVersion, nullptr, requestHeaders, responseHeaders, &responseBody,
               errorText, timeout, downloadCap, statusCode, statusText, requestDumpPath, headerDumpPath,
               &bodyDumpPath, workerNumber, client});
}

bool SendPostRequest(const std::string& url, const std::string& httpVersion, const std::string& body,
                     HeaderList& requestHeaders, std::string& responseHeaders, std::string& responseBody,
                     std::string& errorText, std::int32_t timeout, std::int32_t downloadCap,
                     std::int32_t& statusCode, std::string& statusText, const std::string& requestDumpPath,
                     const std::string& headerDumpPath, const std::string& bodyDumpPath,
                     std::int32_t workerNumber, HttpClient& client) {
  return Send({SendMethod::Post, url, httpVersion, &body, requestHeaders, responseHeaders, &responseBody,
               errorText, timeout, downloadCap, statusCode, statusText, requestDumpPath, headerDumpPath,
               &bodyDumpPath, workerNumber, client});
}

}  // namespace qm
