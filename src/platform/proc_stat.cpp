#include "platform/proc_stat.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>

namespace mirevak::platform {

std::optional<ProcStat> read_proc_stat(pid_t pid) {
  // Read with one call and parsed in place: walks of the process tables
  // read this file for many processes at a time.
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char text[1024];
  ssize_t n = 0;
  do n = ::read(fd, text, sizeof text);
  while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  const std::string_view stat(text, static_cast<std::size_t>(n));
  // The command name is in parentheses and may hold blanks: read after the last ")".
  const auto close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  const char* at = stat.data() + close + 1;
  const char* end = stat.data() + stat.size();
  auto skip_blanks = [&] {
    while (at < end && *at == ' ') ++at;
  };
  skip_blanks();
  if (at >= end) return std::nullopt;
  ProcStat out;
  out.state = *at++;
  // Fields 4 to 22 of the file: parent, group, session, … start time.
  long long fields[19] = {};
  for (long long& field : fields) {
    skip_blanks();
    auto [next, ec] = std::from_chars(at, end, field);
    if (ec != std::errc()) return std::nullopt;
    at = next;
  }
  out.parent = static_cast<pid_t>(fields[0]);
  out.session = static_cast<pid_t>(fields[2]);
  out.start_time = static_cast<unsigned long long>(fields[18]);
  return out;
}

namespace {

// The whole environment of a process, or nothing when it cannot be opened.
std::optional<std::string> read_proc_environment(const std::string& path) {
  // Environments are small; a huge one is not read past this.
  constexpr std::size_t kLimit = std::size_t{1} << 20;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char chunk[8192];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
    if (text.size() >= kLimit) break;
  }
  ::close(fd);
  return text;
}

}  // namespace

ProcVariable read_proc_variable(pid_t pid, std::string_view name) {
  const std::optional<std::string> text = read_proc_environment("/proc/" + std::to_string(pid) + "/environ");
  if (!text) return {};
  if (text->empty()) return {ProcVariable::Seen::EmptyEnvironment, {}};
  std::string_view rest(*text);
  while (!rest.empty()) {
    const std::string_view entry = rest.substr(0, rest.find('\0'));
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
      return {ProcVariable::Seen::Set, std::string(entry.substr(name.size() + 1))};
    rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
  }
  return {ProcVariable::Seen::Unset, {}};
}

}  // namespace mirevak::platform
