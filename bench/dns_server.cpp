// A name server on 127.0.0.1 for the benchmark: every A query is answered with 127.0.0.1
// after DELAY_MS (every AAAA query with no address). Prints its port and serves until
// killed.
//   qm_bench_dns_server DELAY_MS
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/DnsServer.h"

int main(int argc, char** argv) {
  const int delayMs = argc > 1 ? std::atoi(argv[1]) : 0;
  qm::test::DnsServer server([delayMs](const std::string&) {
    qm::test::DnsServer::Answer answer;
    answer.DelayMs = delayMs;
    return answer;
  });
  std::printf("%d\n", server.Port());
  std::fflush(stdout);
  for (;;) ::pause();
}
