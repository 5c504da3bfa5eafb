#pragma once
// A program started with its standard input from /dev/null or a pipe, its standard output on a pipe and its
// standard error on a pipe or on a pseudo-terminal, read as it arrives, without DISPLAY or WAYLAND_DISPLAY.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qm::test {

class ChildProcess {
 public:
  struct Options {
    std::vector<std::string> Argv;  // argv[0] is the program's path
    std::string Cwd;
    bool StderrOnTerminal = false;
    int OpenFileLimit = 0;                 // soft and hard limit of the child; 0: inherited
    std::vector<std::string> Environment;  // "NAME=VALUE" entries set for the child
    std::optional<std::string> Input;      // written to its standard input (a pipe); else /dev/null
    bool KeepInputOpen = false;            // the pipe stays open after Input, until the child ends
    // The reader of standard output goes once this many lines have come (0: it reads to the
    // end), as "| head -N" does; what came after those lines is dropped.
    std::size_t CloseOutputAfterLines = 0;
  };
  explicit ChildProcess(const Options& options);
  // Kills a child that is still running.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void Signal(int signal);
  pid_t Pid() const { return pid_; }

  using Condition = std::function<bool(const std::string& out, const std::string& err)>;
  // True once the condition holds on the output so far; false when the child has ended
  // and its output is read without it holding, or after the bound (a hang).
  bool WaitUntil(const Condition& condition, std::chrono::milliseconds bound);
  bool WaitForErr(const std::string& text, std::chrono::milliseconds bound);

  // The exit code (128 + signal when a signal ended it) once the child has ended and all
  // its output is read; nothing after the bound.
  std::optional<int> WaitForExit(std::chrono::milliseconds bound);

  std::string Out() const;
  std::string Err() const;

 private:
  void Read(int fd, std::string& into, bool& eof, std::size_t closeAfterLines);
  bool Done() const { return exited_ && outEof_ && errEof_; }

  pid_t pid_ = -1;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string out_, err_;
  bool outEof_ = false, errEof_ = false, exited_ = false;
  int status_ = 0;
  std::thread outReader_, errReader_, waiter_, inputWriter_;
  int openInput_ = -1;  // the pipe's end kept open (KeepInputOpen)
};

// A run of a program with a generous bound that only catches a hang.
struct Finished {
  std::optional<int> Code;
  std::string Out, Err;
};
Finished RunToEnd(const ChildProcess::Options& options,
                  std::chrono::milliseconds bound = std::chrono::milliseconds(60000));

// Lines of a text, without line ends (CR LF or LF).
std::vector<std::string> TextLines(const std::string& text);

}  // namespace qm::test
