#include "platform/proc_stat.h"

#include <fstream>
#include <sstream>
#include <string>

namespace mirevak::platform {

std::optional<ProcStat> read_proc_stat(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return std::nullopt;
  // The command name is in parentheses and may hold blanks: read after the last ")".
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(stat.substr(close + 1));
  ProcStat out;
  long parent = 0;
  long group = 0;
  long session = 0;
  if (!(rest >> out.state >> parent >> group >> session)) return std::nullopt;
  out.parent = static_cast<pid_t>(parent);
  out.session = static_cast<pid_t>(session);
  return out;
}

}  // namespace mirevak::platform
