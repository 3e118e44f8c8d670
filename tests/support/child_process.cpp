/*
 * Runs programs or functions in child processes for tests, feeding input and collecting output and
 * exit status. RunProgram looks up the identity and builds the environment, arguments and
 * candidate paths, then forks; the child redirects its streams, changes directory and identity,
 * and executes, while the parent serves the three pipes from one poll loop and then reaps the
 * child. RunShell goes through RunProgram. ForkChild runs a function instead and leaves the
 * reaping to a caller of WaitForChild.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

extern char** environ;

namespace moldar::test_support {
namespace {

std::vector<std::string> ChildEnvironment(const ChildOptions& options) {
  // Requires the '=' right after the name, so PATH matches "PATH=/bin" but not "PATHEXT=x". The
  // size test keeps the index in range.
  auto named = [](const std::string& entry, const std::string& name) {
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=';
  };
  std::vector<std::string> names = options.unset;
  // Inherited entries for names set in options.env are dropped too, so the child does not see an
  // old value beside the new one.
  for (const std::string& e : options.env) names.push_back(e.substr(0, e.find('=')));
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool drop = false;
    for (const std::string& n : names) drop = drop || named(entry, n);
    if (!drop) out.push_back(entry);
  }
  out.insert(out.end(), options.env.begin(), options.env.end());
  return out;
}

// The user and group a child runs as, looked up before fork.
struct Identity {
  std::optional<uid_t> uid;
  std::optional<gid_t> gid;
};

bool LookUp(const ChildOptions& options, Identity& as) {
  const auto number = [](const std::string& s) { return s.find_first_not_of("0123456789") == std::string::npos; };
  if (!options.user.empty()) {
    if (const passwd* pw = ::getpwnam(options.user.c_str())) {
      as.uid = pw->pw_uid;
      // The user's own group is the default; a group given in the options replaces it below. A
      // bare numeric user sets no group.
      as.gid = pw->pw_gid;
    } else if (number(options.user)) {
      as.uid = static_cast<uid_t>(std::stoul(options.user));  // a user with no name
    } else {
      return false;
    }
  }
  if (!options.group.empty()) {
    if (const group* gr = ::getgrnam(options.group.c_str())) {
      as.gid = gr->gr_gid;
    } else if (number(options.group)) {
      as.gid = static_cast<gid_t>(std::stoul(options.group));  // a group with no name
    } else {
      return false;
    }
  }
  return true;
}

// In the child: only calls that are safe after fork.
bool Become(const Identity& as) {
  // Groups change before the user, because giving up root first would take away the right to
  // change them. setgroups also drops the supplementary groups inherited from this process.
  if (as.gid && (::setgroups(0, nullptr) != 0 || ::setresgid(*as.gid, *as.gid, *as.gid) != 0)) return false;
  return !as.uid || ::setresuid(*as.uid, *as.uid, *as.uid) == 0;
}

void CloseIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

ChildResult RunProgram(const std::vector<std::string>& argv, const ChildOptions& options) {
  ChildResult result;
  if (argv.empty()) return result;
  // Everything the child needs is made before fork: after it, only calls
  // that are safe in a child of a threaded process.
  Identity as;
  if (!LookUp(options, as)) return result;
  std::vector<std::string> env_strings = ChildEnvironment(options);
  std::vector<char*> envp;
  // The pointers refer into env_strings, which must not change or go away before execve.
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_strings = argv;
  std::vector<char*> args;
  for (std::string& a : arg_strings) args.push_back(a.data());
  args.push_back(nullptr);
  // The program looked up in this process's PATH, as the shell would.
  std::vector<std::string> candidates;
  if (argv[0].find('/') != std::string::npos) {
    candidates.push_back(argv[0]);
  } else {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    // The <= lets a trailing empty entry count as the current directory: "/bin:" gives "/bin",
    // then at equals the size 5 and "." is added.
    for (size_t at = 0; at <= dirs.size();) {
      size_t end = dirs.find(':', at);
      if (end == std::string::npos) end = dirs.size();
      const std::string dir = end > at ? dirs.substr(at, end - at) : ".";
      candidates.push_back(dir + "/" + argv[0]);
      at = end + 1;
    }
  }

  int in_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    for (int* p : {in_pipe, out_pipe, err_pipe}) {
      CloseIfOpen(p[0]);
      CloseIfOpen(p[1]);
    }
    return result;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    int out_fd = out_pipe[1];
    int err_fd = options.merge_stderr ? out_pipe[1] : err_pipe[1];
    // Takes precedence over merge_stderr: both streams go to /dev/null and the parent reads
    // nothing.
    if (options.discard_output) {
      out_fd = ::open("/dev/null", O_WRONLY);
      err_fd = out_fd;
    }
    // The copies made by dup2 lose close-on-exec, so they survive execve while the original pipe
    // ends close there.
    if (::dup2(in_pipe[0], STDIN_FILENO) < 0 || ::dup2(out_fd, STDOUT_FILENO) < 0 || ::dup2(err_fd, STDERR_FILENO) < 0)
      ::_exit(126);
    if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) ::_exit(126);
    if (!Become(as)) ::_exit(126);
    // execve returns only on failure, so the loop moves on to the next candidate, and 127 means
    // that none could be run.
    for (const std::string& c : candidates) ::execve(c.c_str(), args.data(), envp.data());
    ::_exit(127);
  }
  // The parent's copies of the child's ends must go: while it held a writing end itself, its reads
  // would never see the end of the output.
  CloseIfOpen(in_pipe[0]);
  CloseIfOpen(out_pipe[1]);
  CloseIfOpen(err_pipe[1]);
  if (pid < 0) {
    CloseIfOpen(in_pipe[1]);
    CloseIfOpen(out_pipe[0]);
    CloseIfOpen(err_pipe[0]);
    return result;
  }
  // Input written and both outputs read together, so that a child that
  // fills one pipe while the test waits on another cannot stall.
  size_t written = 0;
  if (options.input.empty()) CloseIfOpen(in_pipe[1]);
  // poll promises only some room, and a blocking write of more than that could wait on a child
  // that is itself waiting for its output to be read.
  if (in_pipe[1] >= 0) ::fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
  // A child that ends without reading its input must not kill the test.
  struct sigaction ignore = {}, old = {};
  // Set after the fork, since an ignored signal stays ignored across execve and the child would
  // inherit it.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old);
  while (in_pipe[1] >= 0 || out_pipe[0] >= 0 || err_pipe[0] >= 0) {
    pollfd fds[3];
    nfds_t n = 0;
    if (in_pipe[1] >= 0) fds[n++] = {in_pipe[1], POLLOUT, 0};
    if (out_pipe[0] >= 0) fds[n++] = {out_pipe[0], POLLIN, 0};
    if (err_pipe[0] >= 0) fds[n++] = {err_pipe[0], POLLIN, 0};
    if (::poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t i = 0; i < n; ++i) {
      // A hang-up or error also sets revents, so it reaches the read or write below, which then
      // closes that end.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_pipe[1]) {
        const ssize_t w = ::write(in_pipe[1], options.input.data() + written, options.input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        // Closing after the last byte gives the child its end of input; a failed write, as when
        // the child has gone, ends the input as well.
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == options.input.size()) CloseIfOpen(in_pipe[1]);
        continue;
      }
      char buffer[8192];
      const ssize_t r = ::read(fds[i].fd, buffer, sizeof buffer);
      if (r > 0) {
        (fds[i].fd == out_pipe[0] ? result.out : result.err).append(buffer, static_cast<size_t>(r));
      } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        CloseIfOpen(fds[i].fd == out_pipe[0] ? out_pipe[0] : err_pipe[0]);
      }
    }
  }
  ::sigaction(SIGPIPE, &old, nullptr);
  result.exit_code = WaitForChild(pid);
  return result;
}

// The body runs in a copy of this process and its result becomes the exit status. _exit skips exit
// handlers and static destructors that belong to the parent. A failed lookup gives -1, like a
// failed fork, and WaitForChild answers -1 for it.
pid_t ForkChild(const std::function<int()>& body, const ChildOptions& options) {
  Identity as;
  if (!LookUp(options, as)) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!Become(as)) ::_exit(126);
    ::_exit(body());
  }
  return pid;
}

int WaitForChild(pid_t pid) {
  if (pid <= 0) return -1;  // not "any child", nor a failed fork
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid) return -1;
  // A death by signal is reported as the shell does: signal 9 gives 128 + 9 = 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ChildResult RunShell(const std::string& command, const ChildOptions& options) {
  return RunProgram({"/bin/sh", "-c", command}, options);
}

}  // namespace moldar::test_support
