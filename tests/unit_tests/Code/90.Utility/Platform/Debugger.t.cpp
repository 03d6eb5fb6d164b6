// The debugger break: a failed check stops in an attached debugger, and a tracer that is no debugger (strace, a
// memory sampler) that hands the trap on to the program does not end it.
#include "90.Utility/Platform/Debugger.h"

#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstring>

namespace {

// The child is traced by this process, as strace traces a program: every stop goes on, the signal that caused it
// handed on (but the child's own first stop, which waits for the tracer).
TEST(DebuggerTest, ABreakUnderATracerThatHandsTheTrapOnDoesNotEndTheProgram) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(3);
    ::raise(SIGSTOP);
    if (!qor::Debugger::IsAttached()) ::_exit(4);
    qor::Debugger::BreakIfAttached();
    ::_exit(0);
  }
  int status = 0;
  bool trapped = false;
  bool first_stop = true;
  while (::waitpid(child, &status, 0) == child && WIFSTOPPED(status)) {
    const int signal = WSTOPSIG(status);
    trapped = trapped || signal == SIGTRAP;
    const int handed_on = first_stop ? 0 : signal;
    first_stop = false;
    ::ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(handed_on)));
  }
  ASSERT_TRUE(WIFEXITED(status)) << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status))
                                                         : "neither exited nor signalled");
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no tracing, 4: the tracer was not seen";
  EXPECT_TRUE(trapped) << "the break reached the tracer";
}

}  // namespace
