#pragma once
// Process-wide locks of the request layer, one for each kind of dump, each held alone
// around the naming and writing of one dump. A dump's name may be taken (another worker's
// file of the same name, its generated fallback name) and then gets the next free
// counter: under its lock one dump of a kind is named and written whole before the next
// is named, so the counters ("_2", "_3", ...) follow the order in which the dumps were
// written, and no dump is named beside one still half written. The files are created
// exclusively, so none overwrites another either way. The rest of an exchange (its start
// time, the client's set-up, the answer copied out) is the worker's own and takes no lock.
#include <mutex>

namespace qm {

extern std::mutex RequestDumpLock;  // naming and writing the request dump
extern std::mutex HeaderDumpLock;   // naming and writing the header dump
extern std::mutex BodyDumpLock;     // naming and writing the body dump

}  // namespace qm
