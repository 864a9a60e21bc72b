#include "platform/child_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string_view>

#include "base/unique_fd.h"
#include "platform/adopted_processes.h"
#include "platform/child_process.h"

namespace mirevak::platform {

namespace fs = std::filesystem;

namespace {

// Our ends of the child's standard streams.
struct ParentEnds {
  int in = -1;
  int out = -1;
  int err = -1;
  ~ParentEnds() {
    for (int* fd : {&in, &out, &err}) base::close_fd(*fd);
  }
};

using Clock = std::chrono::steady_clock;

// How long a child whose group was killed is waited for: it leaves at once
// unless the kernel holds it, and is then given up on.
constexpr std::chrono::milliseconds kKilledChildLimit{5000};

// The children run_to_end is waiting for, so the exit path can end them.
// A pid leaves the set before it is reaped, so it never names another group.
struct RunningChildren {
  std::mutex mutex;
  std::set<pid_t> pids;
  bool ending = false;
};

RunningChildren& running_children() {
  static RunningChildren children;
  return children;
}

// False when the program is already exiting: the child is ended at once.
bool register_child(pid_t pid) {
  auto& children = running_children();
  std::lock_guard lock(children.mutex);
  if (children.ending) return false;
  children.pids.insert(pid);
  return true;
}

// Whether the exit path ended the child.
bool unregister_child(pid_t pid) {
  auto& children = running_children();
  std::lock_guard lock(children.mutex);
  children.pids.erase(pid);
  return children.ending;
}

// Whether the child has ended, leaving it to be reaped: until then its pid,
// and so its process group id, stays reserved and safe to signal.
bool has_exited(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno != EINTR;
  return info.si_pid == pid;
}

// Blocks until the child has ended, leaving it to be reaped (as
// has_exited does).
void wait_for_exit(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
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
    base::close_fd(fd);
    return false;
  }
}

// Moves data between our ends of the pipes until both outputs end, the child
// ends, or the deadline passes (then true).
bool pump(ParentEnds& ends, pid_t pid, const ChildRun& run, ChildOutput& output) {
  std::string_view input = run.input;
  std::size_t written = 0;
  if (input.empty()) base::close_fd(ends.in);
  const auto deadline = run.time_limit ? std::optional(Clock::now() + *run.time_limit) : std::nullopt;
  while (ends.out >= 0 || ends.err >= 0) {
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
    for (int fd : {ends.out, ends.err}) {
      if (fd >= 0) fds[n++] = pollfd{fd, POLLIN, 0};
    }
    if (ends.in >= 0) fds[n++] = pollfd{ends.in, POLLOUT, 0};
    if (::poll(fds.data(), n, wait_ms) < 0 && errno != EINTR) return false;
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == ends.in) {
        const ssize_t k = ::write(ends.in, input.data() + written, input.size() - written);
        if (k < 0 && errno != EINTR && errno != EAGAIN) {
          base::close_fd(ends.in);  // the child stopped reading
        } else if (k > 0) {
          written += static_cast<std::size_t>(k);
          if (written == input.size()) base::close_fd(ends.in);
        }
      } else if (fds[i].fd == ends.out) {
        drain(ends.out, output.out, run.output_limit);
      } else {
        drain(ends.err, output.err, run.output_limit);
      }
    }
  }
  // Both outputs ended, which a child may do well before it exits: its exit
  // status is only known once it has exited, so it is awaited here, before
  // its group is ended.
  if (!deadline) {
    wait_for_exit(pid);
    return false;
  }
  while (!has_exited(pid)) {
    if (Clock::now() >= *deadline) return true;
    ::poll(nullptr, 0, 5);
  }
  return false;
}

}  // namespace

Result<ChildOutput> run_to_end(const ChildRun& run) {
  const std::string program = run.program.string();
  // A session of its own (the default): its group is what gets killed.
  auto spawned =
      spawn_child(ChildSpec{.program = run.program, .args = run.args, .cwd = run.working_dir, .env = run.env});
  if (!spawned) return fail(io_error_at(program, spawned.error().errno_value));
  const pid_t pid = spawned->pid;
  const base::UniqueFd pidfd(spawned->pidfd);
  ParentEnds ends{spawned->stdin_fd, spawned->stdout_fd, spawned->stderr_fd};
  // Our ends must not block: a child may stop reading, and output is
  // drained in rounds.
  for (int fd : {ends.in, ends.out, ends.err}) ::fcntl(fd, F_SETFL, O_NONBLOCK);

  ChildOutput output;
  if (!register_child(pid)) kill_process_group(pid);
  output.timed_out = pump(ends, pid, run, output);
  // Whatever is left of the group goes with it. The child is not reaped
  // yet, so its id cannot name another group.
  kill_process_group(pid);
  output.ended_by_exit = unregister_child(pid);
  if (!output.timed_out) {
    if (ends.out >= 0) drain(ends.out, output.out, run.output_limit);
    if (ends.err >= 0) drain(ends.err, output.err, run.output_limit);
  }
  const auto exit = wait_child(pid, pidfd.get(), kKilledChildLimit);
  if (!exit) return fail(io_error_at(program, ECHILD));
  if (output.timed_out) return output;
  if (exit->exited) {
    output.ended_by_exit = false;
    output.exit_code = exit->code;
  } else {
    output.signal = exit->code;
  }
  return output;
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

void end_running_children() {
  auto& children = running_children();
  std::lock_guard lock(children.mutex);
  children.ending = true;
  for (pid_t pid : children.pids) kill_process_group(pid);
}

}  // namespace mirevak::platform
