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

// Enough for the child's few frames.
constexpr std::size_t kChildStackBytes = 64 * 1024;

struct ChildStart {
  const ExecPlan* plan = nullptr;
  pid_t parent = 0;
  bool born_inside = false;
  // Set by the child on a failure, read by the parent once it resumes.
  int error = 0;
};

// The kernel's own sigaction record (what rt_sigaction takes).
struct KernelSigaction {
  void* handler = nullptr;
  unsigned long flags = 0;
  void* restorer = nullptr;
  std::uint64_t mask = 0;
};

MV_CHILD_CODE long raw(long number, long a = 0, long b = 0, long c = 0, long d = 0) {
  return ::syscall(number, a, b, c, d);
}

[[noreturn]] MV_CHILD_CODE void fail_child(ChildStart& start, int error) {
  start.error = error;
  for (;;) raw(SYS_exit_group, 127);
}

// No handler of the program may run in the child once it unblocks signals:
// caught signals go back to their default; SIGPIPE too (the program ignores
// it, its children get the default). Ignored ones stay ignored, as an exec
// keeps them.
MV_CHILD_CODE void reset_signal_handlers() {
  for (long sig = 1; sig <= 64; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    KernelSigaction current;
    if (raw(SYS_rt_sigaction, sig, 0, reinterpret_cast<long>(&current), sizeof current.mask) != 0) continue;
    const bool caught =
        current.handler != reinterpret_cast<void*>(SIG_DFL) && current.handler != reinterpret_cast<void*>(SIG_IGN);
    if (!caught && sig != SIGPIPE) continue;
    KernelSigaction defaults;
    raw(SYS_rt_sigaction, sig, reinterpret_cast<long>(&defaults), 0, sizeof defaults.mask);
  }
}

MV_CHILD_CODE bool put_stream(int stream, int target) {
  if (stream == kStreamKept) return true;
  if (stream == kStreamNull) {
    const long fd = raw(SYS_openat, AT_FDCWD, reinterpret_cast<long>("/dev/null"), target == 0 ? O_RDONLY : O_WRONLY);
    if (fd < 0) return false;
    if (fd == target) return true;
    const bool moved = raw(SYS_dup3, fd, target, 0) == target;
    raw(SYS_close, fd);
    return moved;
  }
  // Already in place: it only has to stay open across the exec.
  if (stream == target) return raw(SYS_fcntl, stream, F_SETFD, 0) == 0;
  return raw(SYS_dup3, stream, target, 0) == target;
}

// Whether an exec that failed this way leaves the next place on PATH to
// try, as execvp judges it.
MV_CHILD_CODE bool try_next_place(int error) {
  return error == ENOENT || error == ENOTDIR || error == EACCES || error == ESTALE || error == ELOOP ||
         error == ENAMETOOLONG || error == ENODEV || error == ETIMEDOUT;
}

MV_CHILD_CODE int run_child(void* argument) {
  auto& start = *static_cast<ChildStart*>(argument);
  const ExecPlan& plan = *start.plan;
  reset_signal_handlers();
  // Into the cgroup before anything of the child's own runs, and into a
  // cgroup namespace rooted at it: where the hierarchy makes namespaces
  // delegation boundaries (nsdelegate, as systemd mounts it), the kernel
  // refuses a descendant that moves itself out. Making one takes
  // CAP_SYS_ADMIN; without it the cgroup and the marks still hold the child.
  if (plan.cgroup_folder >= 0 || plan.cgroup_procs >= 0) {
    if (!start.born_inside &&
        (plan.cgroup_procs < 0 || raw(SYS_write, plan.cgroup_procs, reinterpret_cast<long>("0"), 1) != 1))
      fail_child(start, kCgroupJoinFailed);
    raw(SYS_unshare, CLONE_NEWCGROUP);
  }
  if (plan.new_session && raw(SYS_setsid) < 0) fail_child(start, errno);
  if (plan.end_with_parent) {
    if (raw(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL) != 0) fail_child(start, errno);
    // The parent may have ended before the signal was asked for.
    if (raw(SYS_getppid) != start.parent) fail_child(start, ESRCH);
  }
  for (int target = 0; target < 3; ++target)
    if (!put_stream(plan.streams[target], target)) fail_child(start, errno);
  if (plan.cwd != nullptr && raw(SYS_chdir, reinterpret_cast<long>(plan.cwd)) != 0) fail_child(start, errno);
  const std::uint64_t none = 0;
  raw(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&none), 0, sizeof none);
  int error = ENOENT;
  bool denied = false;
  for (std::size_t i = 0; i < plan.program_count; ++i) {
    raw(SYS_execve, reinterpret_cast<long>(plan.programs[i]), reinterpret_cast<long>(plan.argv),
        reinterpret_cast<long>(plan.envp));
    error = errno;
    denied = denied || error == EACCES;
    if (!try_next_place(error)) break;
  }
  // As execvp: where no place ran the program, a refused one says why.
  fail_child(start, try_next_place(error) && denied ? EACCES : error);
}

// The child's pid, or -errno.
long start_child(ChildStart& start, void* stack) {
#if defined(__x86_64__)
  // Also without a cgroup folder: the C library's clone is one that
  // sanitizers wrap, and their wrapper, run in a child that shares this
  // program's memory, marks the program itself as a forked child.
  clone_args args{};
  args.flags = CLONE_VM | CLONE_VFORK;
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
#endif
  const int child =
      ::clone(run_child, static_cast<char*>(stack) + kChildStackBytes, CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
  return child >= 0 ? child : -errno;
}

}  // namespace

tl::expected<pid_t, int> clone_exec(const ExecPlan& plan) {
  void* stack =
      ::mmap(nullptr, kChildStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return tl::unexpected(errno);
  ChildStart start{&plan, ::getpid()};
  // No handler of this program may run in the child before it resets them:
  // every signal blocked, the C library's own ones too (which
  // pthread_sigmask leaves open).
  const std::uint64_t all = ~std::uint64_t{0};
  std::uint64_t old = 0;
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &all, &old, sizeof all);
  const long child = start_child(start, stack);
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &old, nullptr, sizeof old);
  ::munmap(stack, kChildStackBytes);
  if (child < 0) return tl::unexpected(static_cast<int>(-child));
  if (start.error != 0) {
    while (::waitpid(static_cast<pid_t>(child), nullptr, 0) < 0 && errno == EINTR) continue;
    return tl::unexpected(start.error);
  }
  return static_cast<pid_t>(child);
}

}  // namespace mirevak::platform
