#pragma once
// Process-wide locks of the request layer. Each is held alone, around one short step;
// the exchange itself runs under none of them, and neither does the splitting or escaping
// of a URL, whose cost grows with the URL (up to the request limit).
#include <mutex>

namespace qm {

extern std::mutex SenderStartLock;   // clearing the results, taking the start time
extern std::mutex RequestDumpLock;   // naming and writing the request dump
extern std::mutex SenderSetupLock;   // filtering the header list, configuring the client
extern std::mutex SenderResultLock;  // copying the answer out of the client
extern std::mutex HeaderDumpLock;    // naming and writing the header dump
extern std::mutex BodyDumpLock;      // naming and writing the body dump

}  // namespace qm
