#include "tests/cli/ChildProcess.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace qm::test {

namespace {

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// The pointers lead into the strings' own buffers, so the strings must stay unchanged until execve
// has used them; the closing null marks the end of the array.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const Options& options) {
  int outPipe[2], errPipe[2] = {-1, -1};
  Check(::pipe2(outPipe, O_CLOEXEC) == 0, "pipe");
  if (options.StderrOnTerminal) {
    Check(::openpty(&errPipe[0], &errPipe[1], nullptr, nullptr, nullptr) == 0, "openpty");
    ::fcntl(errPipe[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(errPipe[1], F_SETFD, FD_CLOEXEC);
  } else {
    Check(::pipe2(errPipe, O_CLOEXEC) == 0, "pipe");
  }
  const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  Check(devNull >= 0, "open /dev/null");
  int inPipe[2] = {-1, -1};
  if (options.Input) Check(::pipe2(inPipe, O_CLOEXEC) == 0, "pipe");

  // Everything the child needs is built before fork: after it only system calls run.
  std::vector<std::string> argv = options.Argv;
  std::vector<std::string> env;
  std::vector<std::string> dropped{"DISPLAY=", "WAYLAND_DISPLAY="};
  for (const std::string& entry : options.Environment)
    dropped.push_back(entry.substr(0, entry.find('=') + 1));
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool drop = false;
    for (const std::string& name : dropped) drop = drop || entry.rfind(name, 0) == 0;
    if (!drop) env.push_back(entry);
  }
  env.insert(env.end(), options.Environment.begin(), options.Environment.end());
  std::vector<char*> argvPointers = Pointers(argv);
  std::vector<char*> envPointers = Pointers(env);
  const std::string cwd = options.Cwd;
  const rlimit openFiles{static_cast<rlim_t>(options.OpenFileLimit),
                         static_cast<rlim_t>(options.OpenFileLimit)};

  pid_ = ::fork();
  Check(pid_ >= 0, "fork");
  if (pid_ == 0) {
    ::dup2(options.Input ? inPipe[0] : devNull, STDIN_FILENO);
    ::dup2(outPipe[1], STDOUT_FILENO);
    ::dup2(errPipe[1], STDERR_FILENO);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    if (options.OpenFileLimit > 0 && ::setrlimit(RLIMIT_NOFILE, &openFiles) != 0) ::_exit(125);
    ::execve(argvPointers[0], argvPointers.data(), envPointers.data());
    ::_exit(127);
  }
  ::close(devNull);
  if (options.Input) {
    ::close(inPipe[0]);
    // Written as the child reads it, then closed: the child sees the end of its input.
    if (options.KeepInputOpen) openInput_ = ::dup(inPipe[1]);
    inputWriter_ = std::thread([fd = inPipe[1], input = *options.Input] {
      sigset_t pipeSignal;  // a child that ends early must not end the test
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      ::pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
      std::size_t done = 0;
      while (done < input.size()) {
        const ssize_t n = ::write(fd, input.data() + done, input.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the child has gone
        done += static_cast<std::size_t>(n);
      }
      ::close(fd);
    });
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  outReader_ = std::thread(
      [this, fd = outPipe[0], lines = options.CloseOutputAfterLines] { Read(fd, out_, outEof_, lines); });
  errReader_ = std::thread([this, fd = errPipe[0]] { Read(fd, err_, errEof_, 0); });
  waiter_ = std::thread([this] {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    std::lock_guard lock(mutex_);
    status_ = status;
    exited_ = true;
    changed_.notify_all();
  });
}

ChildProcess::~ChildProcess() {
  {
    std::lock_guard lock(mutex_);
    if (!exited_) ::kill(pid_, SIGKILL);
  }
  waiter_.join();
  if (inputWriter_.joinable()) inputWriter_.join();
  if (openInput_ >= 0) ::close(openInput_);
  outReader_.join();
  errReader_.join();
}

void ChildProcess::Read(int fd, std::string& into, bool& eof, std::size_t closeAfterLines) {
  char buffer[4096];
  std::size_t lines = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a terminal whose other side is closed reports EIO
    std::size_t kept = static_cast<std::size_t>(n);
    for (std::size_t i = 0; closeAfterLines > 0 && i < kept; ++i)
      if (buffer[i] == '\n' && ++lines == closeAfterLines) kept = i + 1;
    // Closed before the last line shows: a test that has seen it knows the reader is gone.
    const bool last = closeAfterLines > 0 && lines >= closeAfterLines;
    if (last) {
      ::close(fd);
      fd = -1;
    }
    std::lock_guard lock(mutex_);
    into.append(buffer, kept);
    changed_.notify_all();
    if (last) break;
  }
  if (fd >= 0) ::close(fd);
  std::lock_guard lock(mutex_);
  eof = true;
  changed_.notify_all();
}

void ChildProcess::Signal(int signal) {
  std::lock_guard lock(mutex_);
  if (!exited_) ::kill(pid_, signal);
}

bool ChildProcess::WaitUntil(const Condition& condition, std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  // The condition runs with the mutex held, so it must not call Out or Err, which would lock it
  // again.
  changed_.wait_for(lock, bound, [&] { return condition(out_, err_) || Done(); });
  return condition(out_, err_);
}

bool ChildProcess::WaitForErr(const std::string& text, std::chrono::milliseconds bound) {
  return WaitUntil(
      [&](const std::string&, const std::string& err) { return err.find(text) != std::string::npos; }, bound);
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, bound, [&] { return Done(); })) return std::nullopt;
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
  return std::nullopt;
}

std::string ChildProcess::Out() const {
  std::lock_guard lock(mutex_);
  return out_;
}

std::string ChildProcess::Err() const {
  std::lock_guard lock(mutex_);
  return err_;
}

Finished RunToEnd(const ChildProcess::Options& options, std::chrono::milliseconds bound) {
  ChildProcess child(options);
  Finished finished;
  // Past the bound Code stays empty, and the child is killed when it leaves scope.
  finished.Code = child.WaitForExit(bound);
  finished.Out = child.Out();
  finished.Err = child.Err();
  return finished;
}

// Only one CR before the LF goes: "a\r\n\r\nb" gives "a", "" and "b", and a final line end adds no
// empty line.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

}  // namespace qm::test
