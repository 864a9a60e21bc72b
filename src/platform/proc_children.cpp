/*
 * Collects the processes below a given one from the kernel's per-thread children lists.
 * listed_descendants passes listed_children to walk_descendants, which does not touch /proc itself
 * and works over any such function. An empty list and no answer stay distinct on the way up: a
 * process that is gone adds nothing, while one missing answer discards the whole walk, so a caller
 * never gets a tree with a branch silently left out for that reason.
 */
#include "platform/proc_children.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <set>
#include <string>

namespace mirevak::platform {

namespace {

enum class ListRead { Read, Gone, Unsupported };

constexpr int kWalkAttempts = 4;

// Appends the pids of one thread's list; a list is a line of numbers
// separated by blanks.
ListRead read_list(const std::string& path, std::vector<pid_t>& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // ENOENT alone cannot tell a kernel without these lists from a thread that has just ended;
  // listed_children settles it by looking for the thread's folder.
  if (fd < 0) return errno == ENOENT ? ListRead::Unsupported : ListRead::Gone;
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  const char* at = text.data();
  const char* end = text.data() + text.size();
  while (at < end) {
    pid_t pid = 0;
    auto [next, ec] = std::from_chars(at, end, pid);
    if (ec == std::errc() && pid > 0) out.push_back(pid);
    // from_chars does not skip blanks: on "12 34 " it reads 12, stops at the blank without moving
    // on, is stepped over it here, then reads 34.
    at = next == at ? at + 1 : next;
  }
  return ListRead::Read;
}

}  // namespace

std::optional<std::vector<pid_t>> listed_children(pid_t pid) {
  const std::string task_dir = "/proc/" + std::to_string(pid) + "/task";
  // A thread that ends hands its children to another thread of the
  // process, perhaps one whose list was read already: a walk that saw a
  // thread end is made again.
  for (int attempt = 0; attempt < kWalkAttempts; ++attempt) {
    std::vector<pid_t> children;
    DIR* dir = ::opendir(task_dir.c_str());
    if (dir == nullptr) return children;
    ListRead outcome = ListRead::Read;
    while (dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      const std::string thread_dir = task_dir + "/" + entry->d_name;
      outcome = read_list(thread_dir + "/children", children);
      if (outcome == ListRead::Unsupported && ::access(thread_dir.c_str(), F_OK) != 0) outcome = ListRead::Gone;
      if (outcome != ListRead::Read) break;
    }
    ::closedir(dir);
    if (outcome == ListRead::Read) return children;
    if (outcome == ListRead::Unsupported) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::vector<pid_t>> walk_descendants(pid_t root, const ChildrenOf& children_of) {
  std::vector<pid_t> found;
  std::set<pid_t> seen{root};
  std::vector<pid_t> frontier{root};
  while (!frontier.empty()) {
    const pid_t next = frontier.back();
    frontier.pop_back();
    auto children = children_of(next);
    if (!children) return std::nullopt;
    for (pid_t child : *children) {
      // A pid listed twice is kept and expanded once, so the walk ends even if the lists form a
      // loop; `root` is in the set from the start.
      if (!seen.insert(child).second) continue;
      found.push_back(child);
      frontier.push_back(child);
    }
  }
  return found;
}

std::optional<std::vector<pid_t>> listed_descendants(pid_t root) { return walk_descendants(root, listed_children); }

}  // namespace mirevak::platform
