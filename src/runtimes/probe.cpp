#include "runtimes/probe.h"

#include <sys/stat.h>

#include <cstdlib>

#include "base/text.h"
#include "platform/child_run.h"

namespace mirevak::runtimes {

bool is_executable_file(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

namespace {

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
  if (!is_executable_file(executable)) return std::nullopt;
  platform::ChildRun child{.program = executable, .args = {std::string(arg)}};
  child.time_limit = kProbeTimeout;
  child.output_limit = std::size_t{64} * 1024;
  // A path entry holding the separator cannot be given to the child.
  for (const auto& dir : extra_path_dirs) {
    if (dir.string().find(':') != std::string::npos) return std::nullopt;
  }
  if (!extra_path_dirs.empty()) child.env = {{"PATH", joined_path(extra_path_dirs)}};
  auto run = platform::run_to_end(child);
  if (!run || run->timed_out || run->exit_code != 0) return std::nullopt;
  std::string out = base::lossy_utf8(run->out);
  std::string_view answer = base::trim_unicode(out);
  if (!answer.empty()) return std::string(answer);
  std::string err = base::lossy_utf8(run->err);
  return std::string(base::trim_unicode(err));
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
