#pragma once
// Where a resumed run goes on from: the rows its records file holds, after the result
// files and the records have been brought back to one state.
//
// A run writes each link's result line first and its record right after, one link at a
// time, each write whole or cut where a kill cut it. So whenever a run ends, however it
// ends, the records account for every result line of the job but at most one: the last
// line written, whose record was not (or only partly) written. On resume, a record or a
// result line without its line end is cut off, and a result file that holds one line more
// than the records of its outcome loses that last line; its row has no record and is
// checked again. Every other difference means that the files are not of one job, and the
// resume is refused before anything is changed.
#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm {

class ResumeRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ResumePoint {
  std::vector<bool> DoneRows;                           // by row number: recorded before, not checked again
  std::size_t Recorded = 0;                             // the records kept
  std::map<std::string, std::size_t> RecordedOutcomes;  // their count per outcome
  // What a crash had left and was taken back, one sentence each.
  std::vector<std::string> Repairs;
};

// Reads the records (JSON lines) at `records` and the result files of resultListPath,
// checks them against the list, repairs what a crash left and gives the rows recorded.
// Records that are missing start a job: there must be no result files of the list then,
// and an empty records file is made, so that a crash from here on leaves one to go on
// from. Throws ResumeRefused, nothing changed, when the files are not of one job over
// this list; FileError when one cannot be read or written.
ResumePoint PrepareResume(const std::string& records, const std::string& listFile,
                          const std::string& resultListPath);

}  // namespace qm
