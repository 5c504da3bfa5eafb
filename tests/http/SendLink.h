#pragma once
// One link sent as the worker sends it: header builder, then the sender of the method,
// with a fresh client.
#include <cstdint>
#include <string>

#include "http/HttpClient.h"
#include "http/HttpRequests.h"

namespace qm::test {

struct Outcome {
  bool ok = false;
  std::int32_t status = -1;
  std::string statusText, headers, body, error;
};

// Where the sender is to write its dumps; empty: no dump.
struct DumpPaths {
  std::string request, header, body;
};

inline Outcome SendLink(const std::string& method, const std::string& url, std::int32_t cap = 0,
                        std::int32_t timeout = 3000, const DumpPaths& dumps = {}, std::int32_t worker = 1) {
  Outcome o;
  HttpClient client;
  HeaderList list;
  if (method == "HEAD") {
    AddGetRequestHeaders(url, list);
    o.ok = SendHeadRequest(url, "1.1", list, o.headers, o.error, timeout, o.status, o.statusText,
                           dumps.request, dumps.header, worker, client);
  } else if (method == "GET") {
    AddGetRequestHeaders(url, list);
    o.ok = SendGetRequest(url, "1.1", list, o.headers, o.body, o.error, timeout, cap, o.status, o.statusText,
                          dumps.request, dumps.header, dumps.body, worker, client);
  } else {
    AddPostRequestHeaders(url, list, "");
    o.ok = SendPostRequest(url, "1.1", "", list, o.headers, o.body, o.error, timeout, cap, o.status,
                           o.statusText, dumps.request, dumps.header, dumps.body, worker, client);
  }
  return o;
}

}  // namespace qm::test
