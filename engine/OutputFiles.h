#pragma once
// Log lines, result files and dump file names of a run.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/FileError.h"
#include "common/LocalTime.h"

namespace qm {

// "YYYY-MM-DD HH:NN:SS: " + message.
std::string FormatLogLine(const LocalTimeStamp& t, const std::string& message);

// Directory of P + base + "-" + status + (extension, or ".txt" when empty).
std::string ResultFileName(const std::string& listFile, const std::string& status);

// The path whose result files a run writes (ResultFileName): the list file's, in `folder`
// when that is not "" and named `name` when that is not "".
std::string ResultListPath(const std::string& listFile, const std::string& folder, const std::string& name);

// The result files of the list at resultListPath that exist: every "BASE-STATUS.EXT"
// beside it whose STATUS is a number or "error", as (STATUS, path). Throws FileError.
std::vector<std::pair<std::string, std::string>> ExistingResultFiles(const std::string& resultListPath);

// Removes the result files of the list at resultListPath: every "BASE-STATUS.EXT" beside it
// whose STATUS is a number or "error". Returns how many went; throws FileError.
std::size_t RemoveResultFiles(const std::string& resultListPath);

// Base of the list file's name part: no directory, no extension.
std::string ListFileBase(const std::string& listFile);

// Appends line + CR LF, creating the file when missing; opened and closed per line.
// Throws FileError with the path in its message; a line that could not be written whole
// is taken back, so the file keeps only whole lines. A symbolic link is followed only when
// the user running the program owns it (the kernel's rule in sticky folders such as /tmp),
// so no other user's link can send the results elsewhere. A FIFO, device or socket is
// refused without waiting on it.
void AppendLineToFile(const std::string& path, const std::string& line);

// True when path (trailing slashes aside) is a symbolic link that AppendLineToFile would
// not follow: another user's.
bool IsAnotherUsersLink(const std::string& path);

// Throws the FileError AppendLineToFile would throw for a result file of this list (any
// status) that is another user's symbolic link or a FIFO, device or socket, so a run can
// refuse it before it starts.
void CheckResultFiles(const std::string& listFile);

class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The "%[index:][-][width][.precision]s" and "%%" formatter. Throws FormatError on an
// unknown conversion letter or an index without an argument.
std::string FormatText(const std::string& format, const std::vector<std::string>& args);

// Number of values a dump name template can take (FormatDumpName).
inline constexpr std::size_t kDumpNameArguments = 8;

// Dump file name from the row-8 template (FormatText), whose arguments are:
//   0 the application title, or the program's file base when the title is empty
//   1 the list file's base (ListFileBase)     2 the link's row number in the list
//   3 kind: "request", "head" or "body"       4 the date, YYYYMMDD
//   5 the time, HHNNSS                        6 the milliseconds, ZZZ
//   7 the worker's thread number
std::string FormatDumpName(const std::string& nameTemplate, const std::string& applicationTitle,
                           const std::string& kind, const LocalTimeStamp& t, std::int32_t rowNumber,
                           std::int32_t threadNumber, const std::string& urlListFileName);
// Throws the FormatError FormatDumpName throws for this template, if any.
void CheckDumpNameTemplate(const std::string& nameTemplate);

}  // namespace qm
