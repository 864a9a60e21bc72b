#include "platform/clone_exec.h"

#include <fcntl.h>
#include <linux/sched.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

// The child's code runs in the parent's memory, beside the parent's other
// threads: no sanitizer may record anything of it.
#define MV_CHILD_CODE __attribute__((no_sanitize("address", "undefined", "thread"), noinline))
#define MV_CHILD_INLINE __attribute__((no_sanitize("address", "undefined", "thread"), always_inline)) inline

#ifndef SYS_close_range
#define SYS_close_range 436
#endif
#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434
#endif

#if defined(__x86_64__)
// clone3 that runs fn(arg) in the child on the stack the arguments give and
// ends the child with its answer; in the parent, the child's pid or -errno.
// glibc has no such call of its own to offer.
extern "C" long mirevak_clone3_run(clone_args* args, std::size_t size, int (*fn)(void*), void* arg);
asm(R"(
  .text
  .p2align 4
  .globl mirevak_clone3_run
  .hidden mirevak_clone3_run
  .type mirevak_clone3_run, @function
mirevak_clone3_run:
  mov %rcx, %r8
  mov $435, %eax
  syscall
  test %rax, %rax
  jz 1f
  ret
1:
  xor %ebp, %ebp
  mov %r8, %rdi
  call *%rdx
  mov %eax, %edi
  mov $60, %eax
  syscall
  hlt
  .size mirevak_clone3_run, .-mirevak_clone3_run
)");
#endif

namespace mirevak::platform {

namespace {

// Enough for the child's few frames; a guard page under it turns an
// overflow into a fault instead of a write into the parent's memory.
constexpr std::size_t kChildStackBytes = 64 * 1024;

// A system call made in place, without the C library: the kernel's answer,
// -errno on failure.
#if defined(__x86_64__)
MV_CHILD_INLINE long raw(long number, long a = 0, long b = 0, long c = 0, long d = 0) {
  long answer;
  register long r10 asm("r10") = d;
  asm volatile("syscall" : "=a"(answer) : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10) : "rcx", "r11", "memory");
  return answer;
}
#elif defined(__aarch64__)
MV_CHILD_INLINE long raw(long number, long a = 0, long b = 0, long c = 0, long d = 0) {
  register long x8 asm("x8") = number;
  register long x0 asm("x0") = a;
  register long x1 asm("x1") = b;
  register long x2 asm("x2") = c;
  register long x3 asm("x3") = d;
  asm volatile("svc 0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2), "r"(x3) : "memory");
  return x0;
}
#else
#error "clone_exec needs an inline system call for this architecture"
#endif

struct ChildStart {
  const ExecPlan* plan = nullptr;
  pid_t parent = 0;
  bool born_inside = false;
  // Set by the child on a failure, read by the parent once it resumes.
  bool failed = false;
  StartFailure failure;
};

[[noreturn]] MV_CHILD_CODE void fail_child(ChildStart& start, StartStep step, long answer) {
  start.failure.step = step;
  start.failure.error = static_cast<int>(-answer);
  start.failed = true;
  for (;;) raw(SYS_exit_group, 127);
}

// No handler of the program may run in the child once it unblocks signals:
// the caught ones go back to their default, and SIGPIPE too. A record of
// zeros is the default action in every layout the kernel's record has, and
// is larger than any of them.
MV_CHILD_CODE void reset_signal_handlers(std::uint64_t caught) {
  const unsigned long defaults[16] = {};
  caught |= std::uint64_t{1} << (SIGPIPE - 1);
  for (long sig = 1; sig <= 64; ++sig) {
    if ((caught & (std::uint64_t{1} << (sig - 1))) == 0 || sig == SIGKILL || sig == SIGSTOP) continue;
    raw(SYS_rt_sigaction, sig, reinterpret_cast<long>(defaults), 0, sizeof(std::uint64_t));
  }
}

// 0, or -errno.
MV_CHILD_CODE long put_stream(int stream, int target) {
  if (stream == kStreamKept) return 0;
  if (stream == kStreamNull) {
    const long fd = raw(SYS_openat, AT_FDCWD, reinterpret_cast<long>("/dev/null"), target == 0 ? O_RDONLY : O_WRONLY);
    if (fd < 0 || fd == target) return fd < 0 ? fd : 0;
    const long moved = raw(SYS_dup3, fd, target, 0);
    raw(SYS_close, fd);
    return moved < 0 ? moved : 0;
  }
  // Already in place: it only has to stay open across the exec.
  if (stream == target) return raw(SYS_fcntl, stream, F_SETFD, 0);
  const long moved = raw(SYS_dup3, stream, target, 0);
  return moved < 0 ? moved : 0;
}

// Whether an exec that failed this way leaves the next place on PATH to
// try, as execvp judges it.
MV_CHILD_CODE bool try_next_place(long error) {
  return error == ENOENT || error == ENOTDIR || error == EACCES || error == ESTALE || error == ELOOP ||
         error == ENAMETOOLONG || error == ENODEV || error == ETIMEDOUT;
}

MV_CHILD_CODE int run_child(void* argument) {
  auto& start = *static_cast<ChildStart*>(argument);
  const ExecPlan& plan = *start.plan;
  reset_signal_handlers(plan.caught);
  // Into the cgroup before anything of the child's own runs, and into a
  // cgroup namespace rooted at it: where the hierarchy makes namespaces
  // delegation boundaries (nsdelegate, as systemd mounts it), the kernel
  // refuses a descendant that moves itself out. Making one takes
  // CAP_SYS_ADMIN; without it the cgroup and the marks still hold the child.
  if (plan.cgroup_folder >= 0 || plan.cgroup_procs >= 0) {
    if (!start.born_inside) {
      const long joined =
          plan.cgroup_procs < 0 ? -EBADF : raw(SYS_write, plan.cgroup_procs, reinterpret_cast<long>("0"), 1);
      if (joined != 1) fail_child(start, StartStep::JoinCgroup, joined < 0 ? joined : -EIO);
    }
    raw(SYS_unshare, CLONE_NEWCGROUP);
  }
  long answer = 0;
  if (plan.new_session && (answer = raw(SYS_setsid)) < 0) fail_child(start, StartStep::NewSession, answer);
  if (plan.end_with_spawning_thread) {
    if ((answer = raw(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL)) != 0)
      fail_child(start, StartStep::ParentDeathSignal, answer);
    // The parent may have ended before the signal was asked for.
    if (raw(SYS_getppid) != start.parent) fail_child(start, StartStep::ParentDeathSignal, -ESRCH);
  }
  for (int target = 0; target < 3; ++target)
    if ((answer = put_stream(plan.streams[target], target)) < 0) fail_child(start, StartStep::Streams, answer);
  if (plan.cwd != nullptr && (answer = raw(SYS_chdir, reinterpret_cast<long>(plan.cwd))) != 0)
    fail_child(start, StartStep::WorkingFolder, answer);
  // Kernels before 5.9 have no close_range: there only close-on-exec, which
  // the program sets on every descriptor it opens, keeps the others out.
  raw(SYS_close_range, 3, ~0U, 0);
  const std::uint64_t none = 0;
  raw(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&none), 0, sizeof none);
  long error = -ENOENT;
  bool denied = false;
  for (std::size_t i = 0; i < plan.program_count; ++i) {
    error = raw(SYS_execve, reinterpret_cast<long>(plan.programs[i]), reinterpret_cast<long>(plan.argv),
                reinterpret_cast<long>(plan.envp));
    denied = denied || error == -EACCES;
    if (!try_next_place(-error)) break;
  }
  // As execvp: where no place ran the program, a refused one says why.
  fail_child(start, StartStep::Exec, try_next_place(-error) && denied ? -EACCES : error);
}

// The child's pid, or -errno; its pidfd in `pidfd` where the kernel gives
// one with the start.
long start_child(ChildStart& start, void* stack, int& pidfd) {
#if defined(__x86_64__)
  // Also without a cgroup folder: the C library's clone is one that
  // sanitizers wrap, and their wrapper, run in a child that shares this
  // program's memory, marks the program itself as a forked child.
  clone_args args{};
  args.flags = CLONE_VM | CLONE_VFORK | CLONE_PIDFD;
  args.pidfd = reinterpret_cast<std::uint64_t>(&pidfd);
  args.exit_signal = SIGCHLD;
  args.stack = reinterpret_cast<std::uint64_t>(stack);
  args.stack_size = kChildStackBytes;
  if (start.plan->cgroup_folder >= 0) {
    args.flags |= CLONE_INTO_CGROUP;
    args.cgroup = static_cast<std::uint64_t>(start.plan->cgroup_folder);
    start.born_inside = true;
  }
  const long born = mirevak_clone3_run(&args, sizeof args, run_child, &start);
  if (born >= 0) return born;
  // An older kernel, a filter that refuses clone3, or a cgroup the kernel
  // will not start a child in: the child then joins by cgroup.procs,
  // which says whether the cgroup itself is refused.
  start.born_inside = false;
  pidfd = -1;
#endif
  const int child =
      ::clone(run_child, static_cast<char*>(stack) + kChildStackBytes, CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
  if (child < 0) return -errno;
  // Before the child can be reaped, so the pidfd names it (kernels before
  // 5.3 have none).
  const long opened = ::syscall(SYS_pidfd_open, child, 0);
  pidfd = opened >= 0 ? static_cast<int>(opened) : -1;
  if (pidfd >= 0) ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
  return child;
}

}  // namespace

std::uint64_t caught_signals() {
  std::uint64_t caught = 0;
  for (int sig = 1; sig <= 64; ++sig) {
    struct sigaction current {};
    // The C library keeps a few real-time signals for itself and hides
    // them: those carry its handlers.
    const bool hidden = sig >= 32 && sig < SIGRTMIN;
    const bool handled =
        !hidden && ::sigaction(sig, nullptr, &current) == 0 &&
        ((current.sa_flags & SA_SIGINFO) != 0 || (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN));
    if (hidden || handled) caught |= std::uint64_t{1} << (sig - 1);
  }
  return caught;
}

tl::expected<StartedProcess, StartFailure> clone_exec(const ExecPlan& plan) {
  const long page = ::sysconf(_SC_PAGESIZE);
  const std::size_t mapped = kChildStackBytes + static_cast<std::size_t>(page);
  void* base = ::mmap(nullptr, mapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (base == MAP_FAILED) return tl::unexpected(StartFailure{StartStep::Clone, errno});
  void* stack = static_cast<char*>(base) + page;
  if (::mprotect(stack, kChildStackBytes, PROT_READ | PROT_WRITE) != 0) {
    const int error = errno;
    ::munmap(base, mapped);
    return tl::unexpected(StartFailure{StartStep::Clone, error});
  }
  ChildStart start{&plan, ::getpid()};
  // No handler of this program may run in the child before it resets them:
  // every signal blocked, the C library's own ones too (which
  // pthread_sigmask leaves open).
  const std::uint64_t all = ~std::uint64_t{0};
  std::uint64_t old = 0;
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &all, &old, sizeof all);
  int pidfd = -1;
  const long child = start_child(start, stack, pidfd);
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &old, nullptr, sizeof old);
  ::munmap(base, mapped);
  if (child < 0) return tl::unexpected(StartFailure{StartStep::Clone, static_cast<int>(-child)});
  if (start.failed) {
    while (::waitpid(static_cast<pid_t>(child), nullptr, 0) < 0 && errno == EINTR) continue;
    if (pidfd >= 0) ::close(pidfd);
    return tl::unexpected(start.failure);
  }
  return StartedProcess{static_cast<pid_t>(child), pidfd};
}

}  // namespace mirevak::platform
