#include "runtimes/probe.h"

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <tuple>

#include "base/text.h"
#include "platform/child_run.h"

namespace mirevak::runtimes {

namespace {

bool is_executable(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

// ---- the answers of this process's probes ---------------------------------
// A probe's answer stands as long as the file it ran is the same file: same
// device and inode, size, modification and change times. A file changed so
// recently that another change within the file system's time resolution
// could go unseen is probed again until it has settled.
constexpr std::chrono::milliseconds kSettledAge{100};

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

std::int64_t nanoseconds(const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

FileIdentity identity_of(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

bool settled(const FileIdentity& file) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t newest = std::max(file.modified_ns, file.changed_ns);
  return nanoseconds(now) - newest >= std::chrono::nanoseconds(kSettledAge).count();
}

// (executable, argument, PATH given to the child)
using ProbeKey = std::tuple<std::string, std::string, std::string>;
struct ProbeAnswer {
  FileIdentity file;
  std::optional<std::string> answer;
};

class ProbeAnswers {
 public:
  std::optional<std::optional<std::string>> find(const ProbeKey& key, const FileIdentity& file) const {
    std::lock_guard lock(mutex_);
    auto it = answers_.find(key);
    if (it == answers_.end() || it->second.file != file) return std::nullopt;
    return it->second.answer;
  }
  void keep(ProbeKey key, const FileIdentity& file, std::optional<std::string> answer) {
    std::lock_guard lock(mutex_);
    answers_[std::move(key)] = ProbeAnswer{file, std::move(answer)};
  }

 private:
  mutable std::mutex mutex_;
  std::map<ProbeKey, ProbeAnswer> answers_;
};

ProbeAnswers& probe_answers() {
  static ProbeAnswers answers;
  return answers;
}

std::string joined_path(const std::vector<fs::path>& first) {
  std::string value;
  for (const auto& dir : first) {
    if (!value.empty()) value += ':';
    value += dir.string();
  }
  if (const char* own = std::getenv("PATH"); own && *own) {
    if (!value.empty()) value += ':';
    value += own;
  }
  return value;
}

bool is_digits(std::string_view part) {
  for (char c : part) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

std::string_view drop_leading_v(std::string_view text) {
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  return text;
}

}  // namespace

std::optional<std::string> probe_runtime_version(const fs::path& executable, std::string_view arg,
                                                 const std::vector<fs::path>& extra_path_dirs) {
  struct stat st {};
  if (::stat(executable.c_str(), &st) != 0 || !is_executable(st)) return std::nullopt;
  // A path entry holding the separator cannot be given to the child.
  for (const auto& dir : extra_path_dirs) {
    if (dir.string().find(':') != std::string::npos) return std::nullopt;
  }
  platform::ChildRun child{.program = executable, .args = {std::string(arg)}};
  child.time_limit = kProbeTimeout;
  child.output_limit = std::size_t{64} * 1024;
  if (!extra_path_dirs.empty()) child.env = {{"PATH", joined_path(extra_path_dirs)}};

  ProbeKey key{executable.string(), std::string(arg), extra_path_dirs.empty() ? std::string() : child.env[0].second};
  const FileIdentity file = identity_of(st);
  if (auto known = probe_answers().find(key, file)) return *known;
  // Judged before the run: a change while it runs then shows in the times.
  const bool keep = settled(file);

  auto run = platform::run_to_end(child);
  // A child that could not start or did not answer in time may do better
  // next time (a file still being written, a machine under load).
  if (!run || run->timed_out) return std::nullopt;
  std::optional<std::string> answer;
  if (run->exit_code == 0) {
    std::string text = base::lossy_utf8(run->out);
    if (base::is_blank(text)) text = base::lossy_utf8(run->err);
    answer = std::string(base::trim_unicode(text));
  }
  // Only an answer is kept. A refusal can come from outside the file (a
  // launcher script whose interpreter is installed later), so it is asked
  // again next time.
  if (keep && answer) probe_answers().keep(std::move(key), file, answer);
  return answer;
}

bool runtime_command_succeeds(const fs::path& executable, std::string_view arg) {
  return probe_runtime_version(executable, arg).has_value();
}

bool shim_command_succeeds(const fs::path& file, const fs::path& directory) {
  return probe_runtime_version(file, "--version", {directory}).has_value();
}

std::optional<std::string> probe_executable_version(const fs::path& executable, std::string_view arg) {
  auto text = probe_runtime_version(executable, arg);
  if (!text) return std::nullopt;
  return parse_version_token(*text);
}

std::optional<std::string> probe_node_version(const fs::path& bin_dir) {
  return probe_executable_version(bin_dir / "node", "--version");
}

std::optional<std::string> probe_ffmpeg_version(const fs::path& bin_dir) {
  return probe_executable_version(bin_dir / "ffmpeg", "-version");
}

std::optional<std::string> parse_version_token(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !is_token_char(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && is_token_char(text[i])) ++i;
    std::string_view token = drop_leading_v(text.substr(start, i - start));
    std::size_t first_dot = token.find('.');
    if (first_dot == std::string_view::npos) continue;
    std::string_view second = token.substr(first_dot + 1);
    second = second.substr(0, second.find('.'));
    if (is_digits(token.substr(0, first_dot)) && is_digits(second)) return std::string(token);
  }
  return std::nullopt;
}

VersionTriple parse_version_triple(std::string_view text) {
  std::string_view rest = drop_leading_v(base::trim_unicode(text));
  VersionTriple triple{0, 0, 0};
  for (std::size_t k = 0; k < 3; ++k) {
    std::size_t end = rest.find_first_of(".-+");
    std::string_view part = rest.substr(0, end);
    std::uint64_t value = 0;
    bool ok = !part.empty();
    for (char c : part) {
      if (c < '0' || c > '9' || value > (UINT64_MAX - static_cast<std::uint64_t>(c - '0')) / 10) {
        ok = false;
        break;
      }
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    triple[k] = ok ? value : 0;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return triple;
}

bool version_at_least(std::string_view a, std::string_view b) {
  return parse_version_triple(a) >= parse_version_triple(b);
}

}  // namespace mirevak::runtimes
