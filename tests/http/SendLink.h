#pragma once
// One link sent as the worker sends it: header builder, then the sender of the method,
// with a fresh client.
#include <cstdint>
#include <string>

#include "http/HttpClient.h"
#include "http/HttpRequests.h"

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

}  // namespace qm::test
