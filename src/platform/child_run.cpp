#include "platform/child_run.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace mirevak::platform {

namespace fs = std::filesystem;

namespace {

struct Pipe {
  int read = -1;
  int write = -1;
};

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

struct Pipes {
  Pipe in, out, err;
  ~Pipes() {
    for (Pipe* p : {&in, &out, &err}) {
      close_fd(p->read);
      close_fd(p->write);
    }
  }
};

int make_pipe(Pipe& pipe) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  pipe.read = fds[0];
  pipe.write = fds[1];
  return 0;
}

std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

using Clock = std::chrono::steady_clock;

// Whether the child has ended, leaving it to be reaped: until then its pid,
// and so its process group id, stays reserved and safe to signal.
bool has_exited(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno != EINTR;
  return info.si_pid == pid;
}

// Appends what `fd` holds now, up to `limit` bytes in all; false at end of
// stream or on an error (the descriptor is then closed).
bool drain(int& fd, std::string& sink, std::size_t limit) {
  std::array<char, 65536> buffer;
  for (;;) {
    const ssize_t k = ::read(fd, buffer.data(), buffer.size());
    if (k > 0) {
      const std::size_t room = sink.size() < limit ? limit - sink.size() : 0;
      sink.append(buffer.data(), std::min(room, static_cast<std::size_t>(k)));
      continue;
    }
    if (k < 0 && errno == EINTR) continue;
    if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    close_fd(fd);
    return false;
  }
}

// Moves data between our ends of the pipes until both outputs end, the child
// ends, or the deadline passes (then true).
bool pump(Pipes& pipes, pid_t pid, const ChildRun& run, ChildOutput& output) {
  std::string_view input = run.input;
  std::size_t written = 0;
  if (input.empty()) close_fd(pipes.in.write);
  const auto deadline = run.time_limit ? std::optional(Clock::now() + *run.time_limit) : std::nullopt;
  while (pipes.out.read >= 0 || pipes.err.read >= 0) {
    // The child may end while something it started keeps the streams open,
    // so its end is looked for on every round, not only at end of stream.
    if (has_exited(pid)) return false;
    int wait_ms = 50;
    if (deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) return true;
      wait_ms = static_cast<int>(std::min<long long>(left, wait_ms));
    }
    std::array<pollfd, 3> fds{};
    nfds_t n = 0;
    for (int fd : {pipes.out.read, pipes.err.read}) {
      if (fd >= 0) fds[n++] = pollfd{fd, POLLIN, 0};
    }
    if (pipes.in.write >= 0) fds[n++] = pollfd{pipes.in.write, POLLOUT, 0};
    if (::poll(fds.data(), n, wait_ms) < 0 && errno != EINTR) return false;
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == pipes.in.write) {
        const ssize_t k = ::write(pipes.in.write, input.data() + written, input.size() - written);
        if (k < 0 && errno != EINTR && errno != EAGAIN) {
          close_fd(pipes.in.write);  // the child stopped reading
        } else if (k > 0) {
          written += static_cast<std::size_t>(k);
          if (written == input.size()) close_fd(pipes.in.write);
        }
      } else if (fds[i].fd == pipes.out.read) {
        drain(pipes.out.read, output.out, run.output_limit);
      } else {
        drain(pipes.err.read, output.err, run.output_limit);
      }
    }
  }
  // Both outputs ended; the child may still be about to exit.
  if (!deadline) return false;
  while (!has_exited(pid)) {
    if (Clock::now() >= *deadline) return true;
    ::poll(nullptr, 0, 5);
  }
  return false;
}

}  // namespace

Result<ChildOutput> run_to_end(const ChildRun& run) {
  const std::string program = run.program.string();
  Pipes pipes;
  for (Pipe* p : {&pipes.in, &pipes.out, &pipes.err}) {
    if (int e = make_pipe(*p); e != 0) return fail(io_error_at(program, e));
  }
  // Our ends must not block: a child may stop reading, and output is
  // drained in rounds.
  for (int fd : {pipes.in.write, pipes.out.read, pipes.err.read}) ::fcntl(fd, F_SETFL, O_NONBLOCK);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipes.in.read, 0);
  posix_spawn_file_actions_adddup2(&actions, pipes.out.write, 1);
  posix_spawn_file_actions_adddup2(&actions, pipes.err.write, 2);
  if (run.working_dir) posix_spawn_file_actions_addchdir_np(&actions, run.working_dir->c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A session of its own (its group is what gets killed), no blocked
  // signals, and SIGPIPE back to its default: an ignored signal would be
  // inherited across exec.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);

  std::vector<std::string> argv_texts{program};
  argv_texts.insert(argv_texts.end(), run.args.begin(), run.args.end());
  std::vector<char*> argv = c_strings(argv_texts);
  std::vector<std::string> env_texts = run.environment.value_or(std::vector<std::string>{});
  std::vector<char*> envp = c_strings(env_texts);

  pid_t pid = -1;
  const int spawned =
      ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), run.environment ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return fail(io_error_at(program, spawned));
  close_fd(pipes.in.read);
  close_fd(pipes.out.write);
  close_fd(pipes.err.write);

  ChildOutput output;
  output.timed_out = pump(pipes, pid, run, output);
  // Whatever is left of the group goes with it. The child is not reaped
  // yet, so its id cannot name another group.
  ::kill(-pid, SIGKILL);
  if (!output.timed_out) {
    if (pipes.out.read >= 0) drain(pipes.out.read, output.out, run.output_limit);
    if (pipes.err.read >= 0) drain(pipes.err.read, output.err, run.output_limit);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(io_error_at(program, errno));
  }
  if (output.timed_out) return output;
  if (WIFEXITED(status)) output.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) output.signal = WTERMSIG(status);
  return output;
}

std::vector<std::string> environment_with(std::string_view name, const std::string& value) {
  std::vector<std::string> out;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') continue;
    out.emplace_back(entry);
  }
  out.push_back(std::string(name) + "=" + value);
  return out;
}

std::optional<fs::path> find_program_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest(path);
  while (true) {
    const std::size_t colon = rest.find(':');
    const fs::path folder(rest.substr(0, colon));
    // Only absolute folders: "." or an empty entry would run whatever the
    // current folder holds under that name.
    if (folder.is_absolute()) {
      fs::path candidate = folder / name;
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace mirevak::platform
