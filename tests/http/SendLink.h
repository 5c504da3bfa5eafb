#pragma once
// One link sent as the worker sends it: header builder, then the sender of the method,
// with a fresh client; on its own (the synchronous senders) or on a transfer loop.
#include <cstdint>
#include <future>
#include <string>

#include "http/HttpClient.h"
#include "http/HttpRequests.h"
#include "http/TransferLoop.h"

namespace qm::test {

struct Outcome {
  bool Ok = false;
  std::int32_t Status = -1;
  std::string StatusText, Headers, Body, Error;
};

// Where the sender is to write its dumps; empty: no dump.
struct DumpPaths {
  std::string Request, Header, Body;
};

inline Outcome SendLink(const std::string& method, const std::string& url, std::int32_t cap = 0,
                        std::int32_t timeout = 3000, const DumpPaths& dumps = {}, std::int32_t worker = 1) {
  Outcome o;
  HttpClient client;
  HeaderList list;
  if (method == "HEAD") {
    AddGetRequestHeaders(url, list);
    o.Ok = SendHeadRequest(url, "1.1", list, o.Headers, o.Error, timeout, o.Status, o.StatusText,
                           dumps.Request, dumps.Header, worker, client);
  } else if (method == "GET") {
    AddGetRequestHeaders(url, list);
    o.Ok = SendGetRequest(url, "1.1", list, o.Headers, o.Body, o.Error, timeout, cap, o.Status, o.StatusText,
                          dumps.Request, dumps.Header, dumps.Body, worker, client);
  } else {
    AddPostRequestHeaders(url, list, "");
    o.Ok = SendPostRequest(url, "1.1", "", list, o.Headers, o.Body, o.Error, timeout, cap, o.Status,
                           o.StatusText, dumps.Request, dumps.Header, dumps.Body, worker, client);
  }
  return o;
}

// The same link as a worker runs it on a transfer loop: the two halves of the sender
// around the loop's exchange. Waits for its end.
inline Outcome SendLinkOnLoop(TransferLoop& loop, const std::string& method, const std::string& url,
                              std::int32_t cap = 0, std::int32_t timeout = 3000) {
  HttpClient client;
  SendRequest request;
  request.Method = method == "HEAD" ? SendMethod::Head : method == "GET" ? SendMethod::Get : SendMethod::Post;
  request.Url = url;
  request.Timeout = std::chrono::milliseconds(timeout);
  request.DownloadCap = cap;
  request.WorkerNumber = 1;
  if (request.Method == SendMethod::Post)
    AddPostRequestHeaders(url, request.RequestHeaders, request.Body);
  else
    AddGetRequestHeaders(url, request.RequestHeaders);
  std::promise<SendResult> ended;
  loop.Post([&] {
    const LocalTimeStamp start = BeginSend(request, client);
    if (!client.Begin(SendMethodName(request.Method), url)) {
      ended.set_value(EndSend(request, client, false, start));
      return;
    }
    loop.StartTransfer(client, [&, start](bool ok) { ended.set_value(EndSend(request, client, ok, start)); });
  });
  SendResult r = ended.get_future().get();  // a hang is caught by the suite's time limit
  // Handed back as the positional senders hand it back.
  const bool ok = r.Outcome.Answered();
  return {ok,
          ok ? *r.Outcome.StatusCode : 500,
          ok ? std::move(r.Outcome.Text) : std::string(),
          std::move(r.ResponseHeaders),
          std::move(r.ResponseBody),
          ok ? std::string() : std::move(r.Outcome.Text)};
}

}  // namespace qm::test
