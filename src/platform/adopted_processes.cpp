#include "platform/adopted_processes.h"

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <vector>

#include "platform/child_process.h"
#include "platform/proc_children.h"
#include "platform/proc_stat.h"

namespace mirevak::platform {

namespace {

// A killed process's own children are re-parented here in turn; each round
// ends one generation. Past this many the rest waits for the next call.
constexpr int kMaxRounds = 16;

std::mutex& registry_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::set<pid_t>& registry() {
  static std::set<pid_t> pids;
  return pids;
}

std::set<pid_t>& waited_for() {
  static std::set<pid_t> pids;
  return pids;
}

struct Adopted {
  pid_t pid = 0;
  ProcStat stat;
};

bool is_adopted(pid_t pid, const ProcStat& stat, pid_t self, pid_t own_session) {
  return stat.parent == self && stat.session != own_session && registry().count(pid) == 0;
}

// This process's children that it did not start and that are outside its
// session. Called with the registry locked.
std::vector<Adopted> find_adopted() {
  const pid_t self = ::getpid();
  const pid_t own_session = ::getsid(0);
  std::vector<Adopted> found;
  if (auto children = listed_children(self)) {
    for (pid_t pid : *children) {
      if (registry().count(pid) != 0) continue;
      const auto stat = read_proc_stat(pid);
      if (stat && is_adopted(pid, *stat, self, own_session)) found.push_back({pid, *stat});
    }
    return found;
  }
  // Without the kernel's child lists: every process, from /proc.
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return found;
  while (dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (!end || *end != '\0' || pid <= 0) continue;
    const auto stat = read_proc_stat(static_cast<pid_t>(pid));
    if (stat && is_adopted(static_cast<pid_t>(pid), *stat, self, own_session)) {
      found.push_back({static_cast<pid_t>(pid), *stat});
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace

bool become_child_subreaper() { return ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0; }

void SpawnedChildren::add(pid_t pid) { registry().insert(pid); }
void SpawnedChildren::remove(pid_t pid) {
  registry().erase(pid);
  waited_for().erase(pid);
}
void SpawnedChildren::mark_waited_for(pid_t pid) { waited_for().insert(pid); }

SpawnedChildren lock_spawned_children() { return SpawnedChildren(std::unique_lock(registry_mutex())); }

void end_adopted_processes(std::optional<pid_t> ended_child, const std::vector<pid_t>& its_descendants) {
  for (int round = 0; round < kMaxRounds; ++round) {
    std::vector<Adopted> adopted;
    std::set<pid_t> running;
    {
      std::lock_guard lock(registry_mutex());
      adopted = find_adopted();
      running = registry();
      for (pid_t pid : waited_for()) running.erase(pid);
    }
    if (ended_child) running.erase(*ended_child);
    bool ended_any = false;
    for (const Adopted& each : adopted) {
      // An adopted process stays ours until it is reaped, so its id names it.
      const bool in_ended_session = !ended_child || each.stat.session == *ended_child;
      const bool of_a_running_child = running.count(each.stat.session) != 0;
      const bool unclaimed = !of_a_running_child && running.empty();
      const bool known_descendant =
          std::find(its_descendants.begin(), its_descendants.end(), each.pid) != its_descendants.end();
      if (each.stat.state != 'Z' && !in_ended_session && !unclaimed && !known_descendant) continue;
      if (each.stat.state != 'Z') kill_process_tree(each.pid);
      int status = 0;
      while (::waitpid(each.pid, &status, 0) < 0 && errno == EINTR) continue;
      ended_any = true;
    }
    if (!ended_any) return;
  }
}

}  // namespace mirevak::platform
