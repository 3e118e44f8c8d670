/*
 * Maps a DOS device name to a sink, opens it and writes to it through one descriptor, which is a
 * file, a serial line or the pipe to a spooler process. Open only looks up the spooler for a
 * printer; the first Write that has data starts it, and Close ends its input and collects its exit
 * status. The object owns both the descriptor and the child, so moving hands them over and leaves
 * the source a discard sink.
 */
#include "output_device.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <utility>

extern char** environ;

namespace moldar::sys {
namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// write(2) without letting a reader that has gone away kill the process
// with SIGPIPE: the signal is blocked for the call and a pending one taken.
ssize_t WriteNoSigpipe(int fd, const char* data, size_t len) {
  sigset_t pipe_set, old;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
  ssize_t n = write(fd, data, len);
  int saved = errno;
  if (n < 0 && saved == EPIPE) {
    struct timespec zero = {0, 0};
    sigset_t pending;
    sigpending(&pending);
    // If the caller already had SIGPIPE blocked, the pending signal is left for it. The zero
    // timeout keeps this from waiting.
    if (sigismember(&pending, SIGPIPE) && !sigismember(&old, SIGPIPE)) sigtimedwait(&pipe_set, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  // Write reads errno after this returns, so the signal calls must not change it.
  errno = saved;
  return n;
}

}  // namespace

DeviceTarget ResolveOutputDevice(std::string_view name) {
  std::string_view trimmed = Trim(name);
  if (trimmed.empty()) return {DeviceKind::kDiscard, ""};
  std::string_view device = trimmed;
  if (device.back() == ':') device.remove_suffix(1);
  std::string up = Upper(device);
  if (up == "LPT1" || up == "LPT2" || up == "LPT3" || up == "PRN") return {DeviceKind::kPrinter, ""};
  if (up == "COM1") return {DeviceKind::kSerial, "/dev/ttyS0"};
  if (up == "COM2") return {DeviceKind::kSerial, "/dev/ttyS1"};
  if (up == "NUL") return {DeviceKind::kNull, "/dev/null"};
  // A file name keeps its case and its colon: "Out:" is the file "Out:", not "OUT".
  return {DeviceKind::kFile, std::string(trimmed)};
}

std::string FindOnPath(std::string_view program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string_view::npos)
    return access(std::string(program).c_str(), X_OK) == 0 ? std::string(program) : std::string();
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  size_t pos = 0;
  while (pos <= dirs.size()) {
    size_t end = dirs.find(':', pos);
    if (end == std::string_view::npos) end = dirs.size();
    std::string dir(dirs.substr(pos, end - pos));
    pos = end + 1;
    // An empty entry in PATH, as in "/bin::/usr/bin", means the current directory.
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + std::string(program);
    struct stat st;
    // Directories can pass the X_OK test too, so only regular files count.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

OutputDevice::~OutputDevice() { Close(); }

// The member defaults make this a discard sink first, so the Close inside the assignment has
// nothing to release.
OutputDevice::OutputDevice(OutputDevice&& other) noexcept { *this = std::move(other); }

OutputDevice& OutputDevice::operator=(OutputDevice&& other) noexcept {
  if (this != &other) {
    Close();
    kind_ = std::exchange(other.kind_, DeviceKind::kDiscard);
    fd_ = std::exchange(other.fd_, -1);
    spooler_ = std::exchange(other.spooler_, -1);
    spooler_path_ = std::move(other.spooler_path_);
    other.spooler_path_.clear();
  }
  return *this;
}

void OutputDevice::Reset() {
  kind_ = DeviceKind::kDiscard;
  fd_ = -1;
  spooler_ = -1;
  spooler_path_.clear();
}

int OutputDevice::Open(std::string_view name) {
  Close();
  DeviceTarget target = ResolveOutputDevice(name);
  switch (target.kind) {
    case DeviceKind::kDiscard:
      return 0;
    case DeviceKind::kPrinter:
      spooler_path_ = FindOnPath("lp");
      if (spooler_path_.empty()) return ENODEV;
      kind_ = DeviceKind::kPrinter;
      return 0;
    case DeviceKind::kSerial: {
      // Without O_NONBLOCK the open would wait for the line's carrier.
      int fd = open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) return errno;
      int flags = fcntl(fd, F_GETFL);
      // Blocking again from here on: otherwise a full output queue would make Write fail with
      // EAGAIN instead of waiting.
      if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      fd_ = fd;
      kind_ = DeviceKind::kSerial;
      return 0;
    }
    case DeviceKind::kNull:
    case DeviceKind::kFile: {
      int fd = open(target.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
      if (fd < 0) return errno;
      fd_ = fd;
      kind_ = target.kind;
      return 0;
    }
  }
  return EINVAL;
}

int OutputDevice::StartSpooler() {
  int pipe_fds[2];
  // Close-on-exec keeps the write end out of other children; a stray copy there would keep the
  // spooler from seeing the end of its input. The dup2 below gives the child a descriptor 0
  // without that flag.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return errno;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
  // The spooler's messages must not land on the screen the program draws on.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Nor may it keep the program's other files (and their locks) open.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  char arg0[] = "lp";
  char* argv[] = {arg0, nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, spooler_path_.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // With no reader left in this process, a write after the spooler has gone fails with EPIPE
  // instead of filling the pipe and blocking.
  close(pipe_fds[0]);
  if (rc != 0) {
    close(pipe_fds[1]);
    return rc;
  }
  fd_ = pipe_fds[1];
  spooler_ = pid;
  return 0;
}

int OutputDevice::Write(std::string_view data, size_t* written) {
  if (written) *written = 0;
  if (kind_ == DeviceKind::kDiscard || data.empty()) {
    if (written) *written = kind_ == DeviceKind::kDiscard ? data.size() : 0;
    return 0;
  }
  if (kind_ == DeviceKind::kPrinter && fd_ < 0) {
    // On failure fd_ stays -1, so the next Write tries to start it again.
    if (int err = StartSpooler()) return err;
  }
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = WriteNoSigpipe(fd_, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (written) *written = done;
      return errno;
    }
    // Without this a write that accepts nothing would repeat forever.
    if (n == 0) {
      if (written) *written = done;
      return EIO;
    }
    done += static_cast<size_t>(n);
  }
  if (written) *written = done;
  return 0;
}

int OutputDevice::Close() {
  int result = 0;
  // The descriptor must be closed before the wait, since the spooler reads until end of input. On
  // Linux it is released even when close reports EINTR, so the call is not repeated.
  if (fd_ >= 0 && close(fd_) != 0 && errno != EINTR) result = errno;
  if (spooler_ > 0) {
    int status = 0;
    pid_t r;
    while ((r = waitpid(spooler_, &status, 0)) < 0 && errno == EINTR) {
    }
    if (r < 0) {
      if (result == 0) result = errno;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      if (result == 0) result = EIO;
    }
  }
  Reset();
  return result;
}

}  // namespace moldar::sys
