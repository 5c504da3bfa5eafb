#pragma once
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/FileError.h"
#include "common/TextUtil.h"

namespace qm {

// True when something other than a folder exists at path; a path that cannot be
// examined counts as missing.
inline bool IsExistingFile(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

// Why a folder, a FIFO, a device or a socket is refused where a file is read or written.
inline constexpr const char* kNotRegularFile = "not a regular file";

// open(2) of a file that must be a regular one, which never waits: opening a FIFO waits
// for its other end, and a device's open may wait too. The open is made with O_NONBLOCK,
// which is cleared again (unless flags hold it) once fstat has shown a regular file. A
// FIFO, device or socket throws FileError(action, path, kNotRegularFile); -1 with errno
// when the open itself fails (a folder opened for writing gives EISDIR).
int OpenRegularFile(const std::string& path, int flags, mode_t mode, const std::string& action);

// name inside folder: name as it is when folder is "" or name is an absolute path.
std::string PathInFolder(const std::string& folder, const std::string& name);

// Most bytes the whole-file readers take: profiles and language files are a few KB (a
// language file is 75 lines), and a huge one would cost many times its size in lines.
inline constexpr std::size_t kMaxWholeFileBytes = 16 << 20;

// The bytes of a regular file. Throws FileError: "not a regular file" for a folder, a FIFO
// or a device (found without waiting on it), "larger than 16 MB" beyond kMaxWholeFileBytes,
// or when the file cannot be opened or read.
std::string ReadWholeFile(const std::string& path);

// The lines of a text file; CR LF, LF and CR all end a line, a final line end is optional.
// Throws FileError when the file does not exist or cannot be read.
Lines ReadTextLines(const std::string& path);

// Replaces the file with content: the bytes go to a temporary file in the same folder,
// which is then renamed over the old file, so a failed write never replaces a good file.
// A link is written through to its target; a file without write permission stays as it
// is, whoever runs the program. Throws FileError.
void WriteFileAtomically(const std::string& path, const std::string& content);

// True when WriteFileAtomically(path, ...) can be expected to succeed: the folder (of the
// link's target, for a link) lets this user create and rename files, and an existing
// file is a regular one with write permission. A missing folder gives false.
bool CanReplaceFile(const std::string& path);

// WriteFileAtomically with these lines, each ended by CR LF.
void WriteTextFile(const std::string& path, const Lines& lines);

}  // namespace qm
