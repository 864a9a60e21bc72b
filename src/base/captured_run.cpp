#include "base/captured_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>

extern char** environ;

namespace mirevak::base {

namespace {

using Clock = std::chrono::steady_clock;

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& other) noexcept : fd(other.fd) { other.fd = -1; }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&&) = delete;
  ~Fd() { close(); }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

struct Pipe {
  Fd read, write;
};

Result<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(AppError::io_context("pipe", os_error_text(errno)));
  Pipe p;
  p.read.fd = fds[0];
  p.write.fd = fds[1];
  ::fcntl(p.read.fd, F_SETFL, ::fcntl(p.read.fd, F_GETFL) | O_NONBLOCK);
  return p;
}

// The environment with PATH replaced; the strings live in `storage`.
std::vector<char*> environment_with_path(const std::string& path, std::vector<std::string>& storage) {
  for (char** e = environ; e && *e; ++e) {
    if (std::string_view(*e).starts_with("PATH=")) continue;
    storage.emplace_back(*e);
  }
  storage.push_back("PATH=" + path);
  std::vector<char*> out;
  out.reserve(storage.size() + 1);
  for (auto& s : storage) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Reads what is there; answers false at end of stream or on an error.
bool drain(int fd, std::string& into, std::size_t limit) {
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      std::size_t room = into.size() < limit ? limit - into.size() : 0;
      into.append(buffer, std::min<std::size_t>(room, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;
  }
}

// Whether the child has ended, leaving it to be reaped (its pid, and so its
// process group id, stays reserved until then).
bool has_exited(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno != EINTR;
  return info.si_pid == pid;
}

std::optional<int> reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return std::nullopt;
}

}  // namespace

Result<CapturedRun> run_captured(const std::filesystem::path& program, const std::vector<std::string>& args,
                                 const CapturedRunOptions& options) {
  Pipe out_pipe = MV_TRY(make_pipe());
  Pipe err_pipe = MV_TRY(make_pipe());

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe.write.fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe.write.fd, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A session of its own: the child leads a new process group, which is
  // what gets killed when it overstays.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);

  std::string program_text = program.string();
  std::vector<std::string> argv_storage{program_text};
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_storage;
  std::vector<char*> env;
  if (options.path_variable) env = environment_with_path(*options.path_variable, env_storage);

  pid_t pid = -1;
  int spawned = ::posix_spawn(&pid, program_text.c_str(), &actions, &attr, argv.data(),
                              options.path_variable ? env.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  out_pipe.write.close();
  err_pipe.write.close();
  if (spawned != 0) return fail(AppError::io(program_text, os_error_text(spawned)));

  CapturedRun run;
  const auto deadline = Clock::now() + options.timeout;
  Fd& out = out_pipe.read;
  Fd& err = err_pipe.read;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      run.timed_out = true;
      break;
    }
    // The child may end while something it started keeps the streams open,
    // so its end is looked for on every round, not only at end of stream.
    if (has_exited(pid)) break;
    const auto slice = std::min(left, std::chrono::milliseconds(50));
    if (out.fd < 0 && err.fd < 0) {
      std::this_thread::sleep_for(std::min(slice, std::chrono::milliseconds(5)));
      continue;
    }
    pollfd fds[2];
    nfds_t count = 0;
    for (Fd* f : {&out, &err}) {
      if (f->fd >= 0) fds[count++] = pollfd{f->fd, POLLIN, 0};
    }
    if (::poll(fds, count, static_cast<int>(slice.count())) < 0 && errno != EINTR) break;
    if (out.fd >= 0 && !drain(out.fd, run.out, options.output_limit)) out.close();
    if (err.fd >= 0 && !drain(err.fd, run.err, options.output_limit)) err.close();
  }

  // Whatever is left of the group goes with it: a version switch leaves
  // nothing running behind. The child is not reaped yet, so its id cannot
  // name another group.
  ::kill(-pid, SIGKILL);
  if (!run.timed_out) {
    if (out.fd >= 0) drain(out.fd, run.out, options.output_limit);
    if (err.fd >= 0) drain(err.fd, run.err, options.output_limit);
  }
  run.exit_code = reap(pid);
  if (run.timed_out) run.exit_code.reset();
  return run;
}

}  // namespace mirevak::base
