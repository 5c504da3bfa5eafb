#include "http/HttpRequests.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "common/Files.h"
#include "common/TextUtil.h"
#include "http/ClientUrl.h"
#include "http/ExchangeDumps.h"
#include "http/HttpClient.h"
#include "http/RequestLocks.h"

namespace qm {

std::mutex RequestDumpLock;
std::mutex HeaderDumpLock;
std::mutex BodyDumpLock;

namespace {

constexpr const char* kFormContentType = "application/x-www-form-urlencoded";

// A line the client writes itself (or must not be given): the filter removes it.
bool IsClientOwned(const std::string& line) {
  static constexpr std::array<std::string_view, 7> kClientOwned = {
      "expect:",        "content-length:",      "content-type:", "connection:",
      "authorization:", "proxy-authorization:", "host:"};
  // One lower-case copy buffer a thread, reused for every line of every request.
  thread_local std::string lower;
  lower.assign(line);
  for (char& c : lower) c = AsciiLowerChar(c);
  return std::any_of(kClientOwned.begin(), kClientOwned.end(),
                     [](std::string_view key) { return lower.find(key) != std::string::npos; });
}

}  // namespace

// Behaves as the regular expression ^htt(p|ps)://(.+?)/(.*)$ with letter case significant
// and "." matching any byte; written out by hand since it runs once per link. The scheme
// is Url's, in small letters; the host is the pattern's group 2, which only a "/" after
// its first byte ends (Url's authority also ends at "?" or "#", and keeps user info apart).
SplitUrlResult SplitUrl(const std::string& url) {
  SplitUrlResult r;
  const std::string u = TrimBlanks(url);
  const Url parts = Url::Parse(u);
  const bool secure = parts.Scheme == "https";
  if (!parts.HasScheme || (parts.Scheme != "http" && !secure)) return r;
  std::string_view rest = std::string_view(u).substr(parts.Scheme.size() + 3);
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

std::string UserAgentLine(const std::optional<std::string>& userAgent) {
  if (!userAgent) return kUserAgentLine;
  return userAgent->empty() ? std::string() : "User-Agent: " + *userAgent;
}

void AddRequestHeaders(const std::string& url, HeaderList& headers,
                       const std::optional<std::string>& userAgent) {
  // The fragment is never sent, so it is no part of the host either ("http://h#top/x").
  const SplitUrlResult split = SplitUrl(std::string(WithoutFragment(url)));
  headers.push_back(split.Success ? "Host: " + split.Host : std::string("Host: "));
  if (std::string agent = UserAgentLine(userAgent); !agent.empty()) headers.push_back(std::move(agent));
  headers.emplace_back("Connection: Keep-Alive");
}

void AddGetRequestHeaders(const std::string& url, HeaderList& headers,
                          const std::optional<std::string>& userAgent) {
  AddRequestHeaders(url, headers, userAgent);
}

void AddPostRequestHeaders(const std::string& url, HeaderList& headers, const std::string& body,
                           const std::optional<std::string>& userAgent) {
  AddRequestHeaders(url, headers, userAgent);
  headers.push_back(std::string("Content-Type: ") + kFormContentType);
  headers.push_back("Content-Length: " + std::to_string(body.size()));
}

void FilterRequestHeaders(HeaderList& headers) {
  headers.erase(std::remove_if(headers.begin(), headers.end(), IsClientOwned), headers.end());
}

const char* SendMethodName(SendMethod method) {
  return method == SendMethod::Head ? "HEAD" : method == SendMethod::Get ? "GET" : "POST";
}

LocalTimeStamp BeginSend(const SendRequest& request, HttpClient& client) {
  const bool head = request.Method == SendMethod::Head;
  const bool post = request.Method == SendMethod::Post;
  LocalTimeStamp start;
  // The start time names the dumps and nothing else (the local time takes glibc's time
  // zone lock): it is read only for a dump.
  if (!request.RequestDumpPath.empty() || !request.HeaderDumpPath.empty() ||
      (!head && !request.BodyDumpPath.empty()))
    start = LocalTimeStamp::Now();

  if (!request.RequestDumpPath.empty()) {
    // The request line as it is sent: without the fragment.
    const std::string path = SplitUrl(std::string(WithoutFragment(request.Url))).Path;
    std::vector<std::string> headers = RequestDumpHeaders(request.RequestHeaders, request.Url);
    // The user's own lines as they are sent, their secrets masked.
    for (const std::string& line : request.Options.Headers) headers.push_back(MaskedHeaderLine(line));
    std::string text;
    const char* nameTemplate = kGetQueryTemplate;  // HEAD shares the GET name
    switch (request.Method) {
      case SendMethod::Head:
        text = BuildHeadRequestText(headers, path, request.HttpVersion);
        break;
      case SendMethod::Get:
        text = BuildGetRequestText(headers, path, request.HttpVersion);
        break;
      case SendMethod::Post:
        text = BuildPostRequestText(headers, path, request.HttpVersion, request.Body);
        nameTemplate = kPostQueryTemplate;
        break;
    }
    std::lock_guard<std::mutex> lock(RequestDumpLock);
    SaveDumpFile(request.RequestDumpPath, kDumpTimeFormat, nameTemplate, start, request.WorkerNumber, text,
                 request.DumpFolder);
  }

  // The client is the worker's own: its set-up needs no lock.
  if (post) client.SetMimeType(kFormContentType);
  client.SetProtocol(request.HttpVersion);
  client.SetTimeout(request.Timeout);
  client.SetTotalLimit(request.TotalLimit);
  client.SetKeepConnection(request.KeepConnection);
  if (!head && request.DownloadCap > 0) {
    client.SetRange(0, request.DownloadCap);
    // A server that ignores the range must not hold the worker: keep what was asked for.
    client.SetBodyLimit(static_cast<std::int64_t>(request.DownloadCap) + 1);
  }
  // The filtered list, without a copy of the request's. A User-Agent text of the user's
  // goes out whatever words it holds; the user's own lines were checked when given.
  const std::string agent = UserAgentLine(request.Options.UserAgent);
  for (const std::string& line : request.RequestHeaders)
    if (line == agent || !IsClientOwned(line)) client.AddHeader(line);
  for (const std::string& line : request.Options.Headers) {
    // libcurl drops a line "Name:" of nothing more; "Name;" sends it empty.
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos && TrimBlanks(std::string_view(line).substr(colon + 1)).empty())
      client.AddHeader(line.substr(0, colon) + ";");
    else
      client.AddHeader(line);
  }
  client.SetProxy(request.Options.Proxy, request.Options.ProxyUrl);
  client.SetCertificates(request.Options.CaFile, request.Options.Insecure);
  if (post) client.SetDocument(request.Body);
  return start;
}

SendResult EndSend(const SendRequest& request, HttpClient& client, bool transferred,
                   const LocalTimeStamp& start) {
  const bool head = request.Method == SendMethod::Head;
  SendResult result;
  // As the set-up: the answer is copied out of the worker's own client, under no lock.
  if (transferred) {
    result.Outcome = LinkOutcome::Answer(client.ResultCode(), client.ResultString(), client.ResultLocation(),
                                         client.Elapsed());
    for (const std::string& line : client.ResponseHeaders()) {
      result.ResponseHeaders += line;
      result.ResponseHeaders += "\r\n";
    }
    if (!head) result.ResponseBody = client.TakeDocument();
  } else {
    result.Outcome = LinkOutcome::Failure(client.LastError(), client.Elapsed());
  }

  // An answer dump that falls back alone gets the plain answer name; when both do, their
  // names say which is the header and which the body.
  const bool bodyDump = !head && !request.BodyDumpPath.empty();
  const bool bothAnswersFallBack = !request.HeaderDumpPath.empty() && bodyDump &&
                                   IsDumpPathTaken(request.HeaderDumpPath) &&
                                   IsDumpPathTaken(request.BodyDumpPath);

  if (!request.HeaderDumpPath.empty()) {
    std::lock_guard<std::mutex> lock(HeaderDumpLock);
    SaveDumpFile(request.HeaderDumpPath, kDumpTimeFormat,
                 bothAnswersFallBack ? kHeadAnswerTemplate : kAnswerTemplate, start, request.WorkerNumber,
                 result.Outcome.Answered() ? result.ResponseHeaders : result.Outcome.Text,
                 request.DumpFolder);
  }

  if (bodyDump) {
    std::lock_guard<std::mutex> lock(BodyDumpLock);
    SaveDumpFile(request.BodyDumpPath, kDumpTimeFormat,
                 bothAnswersFallBack ? kBodyAnswerTemplate : kAnswerTemplate, start, request.WorkerNumber,
                 result.Outcome.Answered() ? result.ResponseBody : result.Outcome.Text, request.DumpFolder);
  }
  return result;
}

SendResult Send(const SendRequest& request, HttpClient& client) {
  const LocalTimeStamp start = BeginSend(request, client);
  const bool transferred = client.Perform(SendMethodName(request.Method), request.Url);
  return EndSend(request, client, transferred, start);
}

namespace {

// The positional senders: the request as Send takes it, the caller's list thinned as the
// request's is, and the results handed back (those of a failed exchange already when a
// dump fails with an exception).
SendRequest PositionalRequest(SendMethod method, const std::string& url, const std::string& httpVersion,
                              const HeaderList& requestHeaders, std::int32_t timeout,
                              const std::string& requestDumpPath, const std::string& headerDumpPath,
                              std::int32_t workerNumber) {
  SendRequest request;
  request.Method = method;
  request.Url = url;
  request.HttpVersion = httpVersion;
  request.RequestHeaders = requestHeaders;
  request.Timeout = std::chrono::milliseconds(timeout);
  request.RequestDumpPath = requestDumpPath;
  request.HeaderDumpPath = headerDumpPath;
  request.WorkerNumber = workerNumber;
  return request;
}

bool SendAndHandBack(const SendRequest& request, HeaderList& requestHeaders, HttpClient& client,
                     std::string& responseHeaders, std::string* responseBody, std::string& errorText,
                     std::int32_t& statusCode, std::string& statusText) {
  const auto handBack = [&](SendResult&& result) {
    constexpr std::int32_t kFailedStatusCode = 500;
    LinkOutcome& outcome = result.Outcome;
    const bool answered = outcome.Answered();
    responseHeaders = std::move(result.ResponseHeaders);
    if (responseBody) *responseBody = std::move(result.ResponseBody);
    statusCode = answered ? *outcome.StatusCode : kFailedStatusCode;
    statusText = answered ? std::move(outcome.Text) : std::string();
    errorText = answered ? std::string() : std::move(outcome.Text);
    return answered;
  };
  handBack(SendResult());
  SendResult result = Send(request, client);
  FilterRequestHeaders(requestHeaders);
  return handBack(std::move(result));
}

}  // namespace

bool SendHeadRequest(const std::string& url, const std::string& httpVersion, HeaderList& requestHeaders,
                     std::string& responseHeaders, std::string& errorText, std::int32_t timeout,
                     std::int32_t& statusCode, std::string& statusText, const std::string& requestDumpPath,
                     const std::string& headerDumpPath, std::int32_t workerNumber, HttpClient& client) {
  const SendRequest request = PositionalRequest(SendMethod::Head, url, httpVersion, requestHeaders, timeout,
                                                requestDumpPath, headerDumpPath, workerNumber);
  return SendAndHandBack(request, requestHeaders, client, responseHeaders, nullptr, errorText, statusCode,
                         statusText);
}

bool SendGetRequest(const std::string& url, const std::string& httpVersion, HeaderList& requestHeaders,
                    std::string& responseHeaders, std::string& responseBody, std::string& errorText,
                    std::int32_t timeout, std::int32_t downloadCap, std::int32_t& statusCode,
                    std::string& statusText, const std::string& requestDumpPath,
                    const std::string& headerDumpPath, const std::string& bodyDumpPath,
                    std::int32_t workerNumber, HttpClient& client) {
  SendRequest request = PositionalRequest(SendMethod::Get, url, httpVersion, requestHeaders, timeout,
                                          requestDumpPath, headerDumpPath, workerNumber);
  request.DownloadCap = downloadCap;
  request.BodyDumpPath = bodyDumpPath;
  return SendAndHandBack(request, requestHeaders, client, responseHeaders, &responseBody, errorText,
                         statusCode, statusText);
}

bool SendPostRequest(const std::string& url, const std::string& httpVersion, const std::string& body,
                     HeaderList& requestHeaders, std::string& responseHeaders, std::string& responseBody,
                     std::string& errorText, std::int32_t timeout, std::int32_t downloadCap,
                     std::int32_t& statusCode, std::string& statusText, const std::string& requestDumpPath,
                     const std::string& headerDumpPath, const std::string& bodyDumpPath,
                     std::int32_t workerNumber, HttpClient& client) {
  SendRequest request = PositionalRequest(SendMethod::Post, url, httpVersion, requestHeaders, timeout,
                                          requestDumpPath, headerDumpPath, workerNumber);
  request.Body = body;
  request.DownloadCap = downloadCap;
  request.BodyDumpPath = bodyDumpPath;
  return SendAndHandBack(request, requestHeaders, client, responseHeaders, &responseBody, errorText,
                         statusCode, statusText);
}

}  // namespace qm
