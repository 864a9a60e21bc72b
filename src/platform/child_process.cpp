#include "platform/child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <thread>

#include "base/unique_fd.h"
#include "platform/adopted_processes.h"
#include "platform/clone_exec.h"
#include "platform/proc_children.h"
#include "platform/proc_stat.h"
#include "platform/process_marks.h"

extern char** environ;

namespace mirevak::platform {

namespace {

constexpr int kBusyProgramAttempts = 20;  // about 0.2 s in all

// How many leaves a child is offered: a leaf is refused only when it was
// removed or changed between its making and the child's start, which takes
// another process of this user doing it on purpose.
constexpr int kLeavesOffered = 16;

std::string errno_text(int value) {
  return std::string(std::strerror(value)) + " (os error " + std::to_string(value) + ")";
}

struct Pipe {
  int read = -1;
  int write = -1;
};

bool make_pipe(Pipe& pipe) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  pipe.read = fds[0];
  pipe.write = fds[1];
  return true;
}

// The inherited environment with the launch's pairs and the child's mark
// set over it.
std::vector<std::string> child_environment(const ChildSpec& launch, const std::string& mark) {
  std::vector<std::string> entries;
  std::map<std::string, std::size_t> index;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    index[entry.substr(0, eq)] = entries.size();
    entries.push_back(std::move(entry));
  }
  auto pairs = launch.env;
  pairs.emplace_back(kProcessMarkVariable, mark);
  for (const auto& [name, value] : pairs) {
    std::string entry = name;
    entry += '=';
    entry += value;
    if (auto it = index.find(name); it != index.end()) {
      entries[it->second] = std::move(entry);
    } else {
      index[name] = entries.size();
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

// Where the child's program may be: its path, or with a search on PATH
// (a name without "/"), each place on PATH in order, as execvp tries them.
std::vector<std::string> program_places(const ChildSpec& launch, const std::string& program) {
  if (!launch.search_path || program.find('/') != std::string::npos) return {program};
  const char* path = std::getenv("PATH");
  const std::string_view dirs = path ? path : "/bin:/usr/bin";
  std::vector<std::string> places;
  for (std::size_t at = 0;;) {
    const auto colon = dirs.find(':', at);
    const auto dir = dirs.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at);
    // An empty entry is the working folder.
    places.push_back(dir.empty() ? program : std::string(dir) + "/" + program);
    if (colon == std::string_view::npos) break;
    at = colon + 1;
  }
  return places;
}

}  // namespace

bool SpawnError::not_found() const { return errno_value == ENOENT && !working_folder_missing; }

tl::expected<SpawnedChild, SpawnError> spawn_child(const ChildSpec& launch) {
  Pipe in, out, err;
  auto fail_with = [&](int value) {
    for (int* fd : {&in.read, &in.write, &out.read, &out.write, &err.read, &err.write}) base::close_fd(*fd);
    return tl::unexpected(SpawnError{value, errno_text(value)});
  };
  if ((launch.in == ChildStdio::Pipe && !make_pipe(in)) || (launch.out == ChildStdio::Pipe && !make_pipe(out)) ||
      (launch.err == ChildStdio::Pipe && !make_pipe(err))) {
    return fail_with(errno);
  }

  const std::string program = launch.program.string();
  const std::string cwd = launch.cwd ? launch.cwd->string() : std::string();
  std::vector<std::string> argv_text;
  argv_text.push_back(program);
  argv_text.insert(argv_text.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv;
  argv.reserve(argv_text.size() + 1);
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Registered before a search for adopted processes can see it.
  auto registry = lock_spawned_children();
  const std::uint64_t number = registry.next_number();
  auto env_text = child_environment(launch, process_mark(number));
  std::vector<char*> envp;
  envp.reserve(env_text.size() + 1);
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  const auto places = program_places(launch, program);
  std::vector<const char*> place_texts;
  for (const auto& place : places) place_texts.push_back(place.c_str());
  ExecPlan plan;
  plan.programs = place_texts.data();
  plan.program_count = place_texts.size();
  plan.argv = argv.data();
  plan.envp = envp.data();
  const int child_ends[3] = {in.read, out.write, err.write};
  const ChildStdio modes[3] = {launch.in, launch.out, launch.err};
  for (int target = 0; target < 3; ++target) {
    plan.streams[target] = modes[target] == ChildStdio::Pipe   ? child_ends[target]
                           : modes[target] == ChildStdio::Null ? kStreamNull
                                                               : kStreamKept;
  }
  plan.cwd = launch.cwd ? cwd.c_str() : nullptr;
  plan.new_session = launch.own_process_group;
  plan.end_with_spawning_thread = launch.end_with_spawning_thread || launch.own_cgroup;
  plan.caught = caught_signals();

  // Where a leaf can be made at all, the child starts in one or not at all.
  const bool contained = launch.own_cgroup && run_cgroup_folder().has_value();
  std::shared_ptr<CgroupLeaf> leaf = !launch.own_cgroup ? nullptr : launch.leaf ? launch.leaf : CgroupLeaf::make();
  int leaves_offered = 1;
  // A program written a moment ago (a runtime just unpacked) can be busy for
  // a short while although its writer closed it: a child that another thread
  // started meanwhile holds the written file open until its own exec closes
  // it. That passes in microseconds, so a busy program is tried again.
  tl::expected<StartedProcess, StartFailure> started = tl::unexpected(StartFailure{});
  for (int attempt = 0;; ++attempt) {
    if (contained && !leaf) break;
    plan.cgroup_folder = leaf ? leaf->folder_fd() : -1;
    plan.cgroup_procs = leaf ? leaf->procs_fd() : -1;
    started = clone_exec(plan);
    if (started) break;
    if (started.error().step == StartStep::JoinCgroup) {
      // The leaf went or changed before the child could join it: another.
      leaf.reset();
      if (leaves_offered++ < kLeavesOffered) leaf = CgroupLeaf::make();
      continue;
    }
    if (started.error().error != ETXTBSY || attempt == kBusyProgramAttempts) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + attempt));
  }
  if (contained && !leaf) {
    (void)fail_with(0);
    return tl::unexpected(SpawnError{0, "no cgroup leaf could be made for the child", true});
  }
  if (!started) {
    const StartFailure failure = started.error();
    SpawnError error = fail_with(failure.error).value();
    error.working_folder_missing = failure.step == StartStep::WorkingFolder && failure.error == ENOENT;
    return tl::unexpected(std::move(error));
  }
  registry.add(started->pid, number);
  registry.release();

  base::close_fd(in.read);
  base::close_fd(out.write);
  base::close_fd(err.write);
  return SpawnedChild{started->pid, started->pidfd, in.write, out.read, err.read, std::move(leaf)};
}

namespace {

std::optional<ChildExit> exit_of(int status) {
  if (WIFEXITED(status)) return ChildExit{true, WEXITSTATUS(status)};
  return ChildExit{false, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

// Reaps an ended child and forgets it in one step, so that its id, free
// for reuse once reaped, is never taken for a child started after it.
std::optional<ChildExit> reap(pid_t pid) {
  auto registry = lock_spawned_children();
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) != pid) return std::nullopt;
  registry.remove(pid);
  return exit_of(status);
}

}  // namespace

std::optional<ChildExit> reap_if_ended(pid_t pid) { return reap(pid); }

void give_up_child(pid_t pid) { give_up_spawned_child(pid); }

std::optional<ChildExit> wait_child(pid_t pid, int pidfd, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if (auto exit = reap(pid)) return exit;
    // Not our child (any more): nothing to wait for.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD)
      return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    // A pidfd turns readable when the child ends; without one, a short nap.
    pollfd ended{pidfd, POLLIN, 0};
    if (pidfd >= 0) {
      ::poll(&ended, 1, static_cast<int>(left.count()));
    } else {
      ::poll(nullptr, 0, static_cast<int>(std::min<long>(left.count(), 5)));
    }
  }
  give_up_child(pid);
  return std::nullopt;
}

std::vector<pid_t> descendant_pids(pid_t root) {
  if (auto listed = listed_descendants(root)) return std::move(*listed);
  // Without the kernel's child lists: every process's parent, from /proc.
  std::multimap<pid_t, pid_t> children;
  if (DIR* dir = ::opendir("/proc")) {
    while (dirent* entry = ::readdir(dir)) {
      char* end = nullptr;
      const long pid = std::strtol(entry->d_name, &end, 10);
      if (!end || *end != '\0' || pid <= 0) continue;
      if (auto stat = read_proc_stat(static_cast<pid_t>(pid))) children.emplace(stat->parent, static_cast<pid_t>(pid));
    }
    ::closedir(dir);
  }
  auto of_parent = [&children](pid_t parent) -> std::optional<std::vector<pid_t>> {
    std::vector<pid_t> found;
    auto [from, to] = children.equal_range(parent);
    for (auto it = from; it != to; ++it) found.push_back(it->second);
    return found;
  };
  return walk_descendants(root, of_parent).value_or(std::vector<pid_t>{});
}

std::optional<std::string> kill_process_group(pid_t pgid) {
  if (pgid <= 0) return "invalid process group " + std::to_string(pgid);
  if (::kill(-pgid, SIGKILL) == 0 || errno == ESRCH) return std::nullopt;
  return errno_text(errno);
}

std::optional<std::string> kill_process_tree(pid_t root) {
  if (root <= 0) return "invalid process id " + std::to_string(root);
  if (::access("/proc/self/stat", R_OK) != 0) return "cannot read /proc: " + errno_text(errno);
  // Stop the root first so that it starts no new children during the walk.
  ::kill(root, SIGSTOP);
  for (pid_t pid : descendant_pids(root)) ::kill(pid, SIGKILL);
  ::kill(root, SIGKILL);
  return std::nullopt;
}

}  // namespace mirevak::platform
