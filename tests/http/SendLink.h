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
  Outcome o;
  HttpClient client;
  HeaderList list;
  const SendMethod kind = method == "HEAD"  ? SendMethod::Head
                          : method == "GET" ? SendMethod::Get
                                            : SendMethod::Post;
  const std::string version = "1.1", body, none;
  if (kind == SendMethod::Post)
    AddPostRequestHeaders(url, list, body);
  else
    AddGetRequestHeaders(url, list);
  const bool head = kind == SendMethod::Head;
  const SendExchange exchange{kind,
                              url,
                              version,
                              kind == SendMethod::Post ? &body : nullptr,
                              list,
                              o.Headers,
                              head ? nullptr : &o.Body,
                              o.Error,
                              timeout,
                              head ? 0 : cap,
                              o.Status,
                              o.StatusText,
                              none,
                              none,
                              head ? nullptr : &none,
                              1,
                              client};
  std::promise<bool> ended;
  loop.Post([&] {
    const LocalTimeStamp start = BeginSend(exchange);
    if (!client.Begin(SendMethodName(kind), url)) {
      ended.set_value(EndSend(exchange, false, start));
      return;
    }
    loop.StartTransfer(client, [&, start](bool ok) { ended.set_value(EndSend(exchange, ok, start)); });
  });
  o.Ok = ended.get_future().get();  // a hang is caught by the suite's time limit
  return o;
}

}  // namespace qm::test
