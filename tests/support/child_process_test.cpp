// The shared child runner, on the faults a runner of this kind has: output
// lost or stalled when a child fills both pipes, input cut short, an exit
// by signal taken for success, the environment or the user not applied.
#include "support/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "support/scratch_directory.h"

namespace moldar::test_support {
namespace {

TEST(RunProgram, BothOutputsPastAPipeBufferArriveWhole) {
  // 1 MB on each stream, written alternately: a runner that drains one
  // pipe before the other stalls here.
  const ChildResult run = RunShell(
      "i=0; while [ $i -lt 64 ]; do head -c 16384 /dev/zero | tr '\\0' o; head -c 16384 /dev/zero | "
      "tr '\\0' e >&2; i=$((i+1)); done");
  // Each stream gets 64 rounds of 16384 bytes, 1048576 in all. Comparing whole strings rather than
  // lengths also catches bytes that landed in the wrong stream.
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, std::string(64 * 16384, 'o'));
  EXPECT_EQ(run.err, std::string(64 * 16384, 'e'));
}

TEST(RunProgram, InputLongerThanAPipeBufferIsReadToItsEnd) {
  ChildOptions options;
  // cat writes back while it is still being fed, so a runner that sent all input before reading
  // any output would block once both pipes were full. The "end" tail shows whether the last bytes
  // got through.
  options.input.assign(300000, 'i');
  options.input += "end";
  const ChildResult run = RunProgram({"cat"}, options);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, options.input);
}

TEST(RunProgram, AChildThatIgnoresItsInputDoesNotStopTheTest) {
  ChildOptions options;
  // The shell exits without reading, so the runner is left writing to a pipe with no reader. That
  // must neither end the test program by SIGPIPE nor hide the exit code 3.
  options.input.assign(1 << 20, 'x');
  const ChildResult run = RunShell("exit 3", options);
  EXPECT_EQ(run.exit_code, 3);
}

TEST(RunProgram, ExitCodesSignalsAndProgramsThatDoNotExist) {
  struct Case {
    std::vector<std::string> argv;
    int exit_code;
  } cases[] = {
      {{"true"}, 0},
      {{"sh", "-c", "exit 7"}, 7},
      {{"sh", "-c", "kill -TERM $$"}, 128 + 15},
      {{"no-such-program-anywhere"}, 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.back());
    EXPECT_EQ(RunProgram(c.argv).exit_code, c.exit_code);
  }
}

TEST(RunProgram, EnvironmentDirectoryAndMergedErrorsApply) {
  ScopedEnv kept("MOLDAR_RUNNER_KEPT", "kept");
  ScopedEnv dropped("MOLDAR_RUNNER_DROPPED", "dropped");
  ScopedEnv replaced("MOLDAR_RUNNER_REPLACED", "old");
  const std::string dir = ScratchDirectory();
  ChildOptions options;
  options.env = {"MOLDAR_RUNNER_REPLACED=new"};
  options.unset = {"MOLDAR_RUNNER_DROPPED"};
  options.directory = dir;
  options.merge_stderr = true;
  // ${NAME-unset}, without a colon, prints "unset" only for a variable that is absent, so one
  // merely set to empty would fail the comparison.
  const ChildResult run = RunShell(
      "echo \"$MOLDAR_RUNNER_KEPT/${MOLDAR_RUNNER_DROPPED-unset}/$MOLDAR_RUNNER_REPLACED\"; pwd; echo oops >&2",
      options);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "kept/unset/new\n" + dir + "\noops\n");
  EXPECT_EQ(run.err, "");
}

TEST(RunProgram, RunsAsTheUserAndGroupAskedWithoutOtherGroups) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root (running as another user)";
  ChildOptions options;
  options.user = "nobody";
  options.group = "nogroup";
  // id -G lists every group of the process, so a single number there shows that no supplementary
  // group was left over.
  const ChildResult run = RunShell("id -u; id -g; id -G", options);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "65534\n65534\n65534\n");
  options.group = "65533";  // a group without a name
  EXPECT_EQ(RunShell("id -u; id -g; id -G", options).out, "65534\n65533\n65533\n");
  options.user = "no-such-user-here";
  EXPECT_EQ(RunProgram({"true"}, options).exit_code, -1) << "an unknown user is not run as root";
}

TEST(ForkChild, TheBodysResultIsTheExitCodeAndASignalIsNotASuccess) {
  EXPECT_EQ(WaitForChild(ForkChild([] { return 5; })), 5);
  // raise does not return here, so the child ends by the signal and the result is 128 + 9 = 137.
  EXPECT_EQ(WaitForChild(ForkChild([] { return ::raise(SIGKILL); })), 128 + SIGKILL);
  EXPECT_EQ(WaitForChild(-1), -1);
}

TEST(ForkChild, TheBodyRunsAsTheUserAsked) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root (running as another user)";
  ChildOptions options;
  options.user = "65534";
  options.group = "65533";
  // The checks are folded into the exit code because a gtest failure recorded in the forked child
  // would stay in the child's memory.
  const pid_t pid = ForkChild(
      [] { return ::getuid() == 65534 && ::getgid() == 65533 && ::getgroups(0, nullptr) == 0 ? 0 : 1; }, options);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitForChild(pid), 0);
}

}  // namespace
}  // namespace moldar::test_support
