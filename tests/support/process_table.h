#pragma once
// The machine's processes as /proc shows them, for tests that check which
// of a program's processes run, ended or were left as zombies.

#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace mirevak::test {

struct ProcessEntry {
  pid_t pid = 0;
  char state = 0;  // 'R', 'S', 'Z', …
  pid_t parent = 0;
};

// Nothing when the process is gone.
inline std::optional<ProcessEntry> process_entry(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(line.substr(close + 1));
  ProcessEntry entry{pid, 0, 0};
  if (!(rest >> entry.state >> entry.parent)) return std::nullopt;
  return entry;
}

inline std::vector<ProcessEntry> children_of(pid_t parent) {
  std::vector<ProcessEntry> found;
  for (const auto& dir : std::filesystem::directory_iterator("/proc")) {
    const std::string name = dir.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (auto entry = process_entry(std::stoi(name)); entry && entry->parent == parent) found.push_back(*entry);
  }
  return found;
}

// Running: it exists and has not ended as a zombie.
inline bool process_alive(pid_t pid) {
  if (::kill(pid, 0) != 0) return false;
  const auto entry = process_entry(pid);
  return !entry || entry->state != 'Z';
}

}  // namespace mirevak::test
