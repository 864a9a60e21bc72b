/*
 * Finds the skills shipped in the resource folder and gives a turn its own copy of them below the
 * Codex folder. prepare reserves a folder name in live_, lists the source, copies the skill trees
 * and hands back their paths; remove deletes that copy and releases the name. clear_stale sweeps
 * up copies left behind: live_ spares those in use here, and the process id in the name spares
 * those of other running instances. live_ is the shared state and mutex_ guards it, but no folder
 * is read or deleted while the lock is held.
 */
#include "agent/skills.h"
#include "base/cause.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "agent/agent_refusals.h"
#include "agent/log.h"
#include "base/fs.h"
#include "base/text.h"
#include "runtimes/runtimes_refusals.h"

namespace mirevak::agent {

namespace {

// A missing or unreadable path gives false instead of an exception, and a link to a regular file
// counts as one.
bool is_file_at(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool is_dir_at(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

std::string error_text(const std::error_code& ec) { return os_error_text(ec); }

// "turn-{pid}-{ms}": the process that made the folder, when the name says.
std::optional<pid_t> owner_pid(const std::string& name) {
  if (!name.starts_with("turn-")) return std::nullopt;
  // In "turn-4711-1700000000000" the search from index 5 finds the dash at 9, so characters 5 to 8
  // give 4711. A further "-1" after the time changes nothing.
  const auto dash = name.find('-', 5);
  if (dash == std::string::npos) return std::nullopt;
  try {
    return static_cast<pid_t>(std::stol(name.substr(5, dash - 5)));
  } catch (...) {
    // stol throws when the text has no leading number or the number overflows; such a folder
    // counts as having no owner.
    return std::nullopt;
  }
}

fs::path skills_root(const fs::path& codex_dir) { return codex_dir / "tmp" / "skills"; }

}  // namespace

Result<std::vector<AgentSkillEntry>> list_agent_skills(const fs::path& folder) {
  if (is_file_at(folder / "SKILL.md")) return std::vector<AgentSkillEntry>{{"mirevak-agent", folder}};
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec)
    return fail(AppError::message(
        base::with_cause(std::string(kSkillsFolderUnreadableText) + " " + folder.string(), error_text(ec))));
  std::vector<AgentSkillEntry> skills;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail(AppError::message(base::with_cause(kSkillsEntryUnreadableText, error_text(ec))));
    const auto& path = it->path();
    const std::string name = path.filename().string();
    // Skipping dot names also keeps ".internal" out of the list; prepare copies its "lib" folder
    // separately.
    if (!base::is_valid_utf8(name) || name.starts_with(".")) continue;
    // Both tests follow links, so a linked skill folder is listed and later opened as a copy
    // source, while links inside it are dropped by copy_skill_tree.
    if (!is_dir_at(path) || !is_file_at(path / "SKILL.md")) continue;
    skills.push_back({name, path});
  }
  // A failed increment makes the iterator equal to the end iterator, so the loop just stops;
  // without this check a partly read folder would pass for a complete list.
  if (ec) return fail(AppError::message(base::with_cause(kSkillsEntryUnreadableText, error_text(ec))));
  std::stable_sort(skills.begin(), skills.end(),
                   [](const AgentSkillEntry& a, const AgentSkillEntry& b) { return a.name < b.name; });
  return skills;
}

std::optional<fs::path> agent_skills_dir(const std::optional<fs::path>& resource_dir) {
  if (!resource_dir) return std::nullopt;
  fs::path dir = *resource_dir / "agent-skills";
  if (!is_dir_at(dir)) return std::nullopt;
  return dir;
}

namespace {

// The agent's folders hold its login, its configuration and the user's
// skills: new ones are made 0700, and one an earlier version left open to
// others is closed. The error names the folder after `what`.
Status make_private_dir(const fs::path& dir, std::string_view what) {
  if (auto made = base::create_private_dirs(dir); !made) {
    return fail(AppError::message(fmt::format("{} {}: {}", what, dir.string(), made.error().source)));
  }
  // The mode is set on folders that already existed too, and chmod is not subject to the umask.
  // Only `dir` itself is changed here, not its parents.
  if (::chmod(dir.c_str(), 0700) != 0)
    return fail(AppError::message(fmt::format("{} {}: {}", what, dir.string(), os_error_text(errno))));
  return {};
}

}  // namespace

Result<CodexHome> prepare_codex_home(const std::optional<fs::path>& profile_dir) {
  if (!profile_dir) return fail(AppError::message(std::string(kNoHomeText)));
  CodexHome home{*profile_dir / "mirevakvorn" / "codex", *profile_dir / "mirevakvorn" / "codex-home"};
  MV_TRY(make_private_dir(home.codex_dir, kCodexHomeFailedText));
  MV_TRY(make_private_dir(home.home_dir, kIsolatedHomeFailedText));
  return home;
}

// Creates the target, then copies entry by entry and calls itself for sub-folders. The first
// failure ends the copy and leaves what was already written in place.
Status copy_skill_tree(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  fs::create_directories(target, ec);
  if (ec)
    return fail(AppError::message(
        fmt::format("{} {}: {}", runtimes::kCreateFolderFailedText, target.string(), error_text(ec))));
  fs::directory_iterator it(source, ec);
  if (ec)
    return fail(
        AppError::message(fmt::format("{} {}: {}", runtimes::kReadFolderFailedText, source.string(), error_text(ec))));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail(AppError::message(base::with_cause(kFolderEntryUnreadableText, error_text(ec))));
    const auto& entry = *it;
    const auto name = entry.path().filename();
    // Tested again at each level of the recursion, and it applies to files as well as folders of
    // that name.
    if (name == "internal-design") continue;
    // The status of the entry itself, not of what a link points to; otherwise links would look
    // like plain files or folders and be copied. Entries that are neither folder nor regular file,
    // such as sockets, are passed over silently.
    const auto status = entry.symlink_status(ec);
    if (ec) return fail(AppError::message(base::with_cause(kFolderEntryUnreadableText, error_text(ec))));
    if (fs::is_symlink(status)) continue;
    if (fs::is_directory(status)) {
      MV_TRY(copy_skill_tree(entry.path(), target / name));
    } else if (fs::is_regular_file(status)) {
      auto copied = base::copy_regular_file(entry.path(), target / name);
      if (!copied) {
        return fail(AppError::message(base::with_cause(
            std::string(kCopySkillFailedText) + " " + entry.path().string() + " -> " + (target / name).string(),
            copied.error().source)));
      }
    }
  }
  if (ec) return fail(AppError::message(base::with_cause(kFolderEntryUnreadableText, error_text(ec))));
  return {};
}

void TurnSkillDirs::clear_stale(const fs::path& codex_dir) const {
  std::error_code ec;
  fs::directory_iterator it(skills_root(codex_dir), ec);
  // No skills folder yet, or an unreadable one, means there is nothing to sweep; this is not an
  // error.
  if (ec) return;
  std::vector<fs::path> stale;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    if (!it->is_directory(type_ec) || it->is_symlink(type_ec)) continue;
    // Paths are compared as they are, so the iterator's paths and those in live_ must both be
    // built from the same `codex_dir` through skills_root.
    if (is_live(it->path())) continue;
    const auto owner = owner_pid(it->path().filename().string());
    // Another running process's turn (several instances may share the folder).
    if (owner && *owner != ::getpid() && ::kill(*owner, 0) == 0) continue;
    stale.push_back(it->path());
  }
  // Deleted only after the scan, so the folder is not changed while it is being iterated.
  for (const auto& dir : stale) (void)base::remove_tree(dir);
}

bool TurnSkillDirs::is_live(const fs::path& dir) const {
  std::lock_guard lock(mutex_);
  return std::find(live_.begin(), live_.end(), dir) != live_.end();
}

Result<std::optional<SkillsRunDir>> TurnSkillDirs::prepare(const fs::path& codex_dir,
                                                           const std::optional<fs::path>& resource_dir,
                                                           std::int64_t now_millis,
                                                           const std::function<void(std::string_view)>& status) {
  if (!resource_dir) {
    status("resource_dir_unavailable");
    return std::optional<SkillsRunDir>{};
  }
  const fs::path source = *resource_dir / "agent-skills";
  if (!is_dir_at(source)) {
    status("agent_skills_missing");
    return std::optional<SkillsRunDir>{};
  }
  fs::path dir = skills_root(codex_dir) / ("turn-" + std::to_string(::getpid()) + "-" + std::to_string(now_millis));
  {
    // Two turns started within the same millisecond get distinct folders.
    std::lock_guard lock(mutex_);
    // If "turn-4711-1700" is live, the next tries are "turn-4711-1700-1" and then "-2". The name
    // is chosen and recorded under one lock, and before the folder exists, so a clear_stale
    // running meanwhile already sees it as live.
    for (int n = 1; std::find(live_.begin(), live_.end(), dir) != live_.end(); ++n) {
      dir = skills_root(codex_dir) /
            ("turn-" + std::to_string(::getpid()) + "-" + std::to_string(now_millis) + "-" + std::to_string(n));
    }
    live_.push_back(dir);
  }
  std::error_code ec;
  // symlink_status also finds a dangling link under this name. Old content must go first, or it
  // would mix with the new copy.
  if (fs::exists(fs::symlink_status(dir, ec))) {
    if (auto removed = base::remove_tree(dir); !removed) {
      return fail(AppError::message(
          base::with_cause(std::string(kCleanSkillsFailedText) + " " + dir.string(), removed.error().display())));
    }
  }
  MV_TRY(make_private_dir(dir, kMakeSkillsFailedText));
  auto listed = MV_TRY(list_agent_skills(source));
  // Shared files keep their place relative to the skill folders, at "<dir>/.internal/lib".
  if (is_dir_at(source / ".internal" / "lib")) {
    MV_TRY(copy_skill_tree(source / ".internal" / "lib", dir / ".internal" / "lib"));
  }
  SkillsRunDir run{dir, {}};
  for (const auto& skill : listed) {
    MV_TRY(copy_skill_tree(skill.path, dir / skill.name));
    // Here the path names the SKILL.md file, whereas the entries from list_agent_skills name the
    // folder.
    run.skills.push_back({skill.name, dir / skill.name / "SKILL.md"});
  }
  if (run.skills.empty()) {
    status("agent_skills_empty");
    // Takes mutex_ itself, so it must not be called while the lock is held.
    remove(dir);
    return std::optional<SkillsRunDir>{};
  }
  return std::optional<SkillsRunDir>{std::move(run)};
}

// A folder that could not be deleted is forgotten as well; no longer live, it can be picked up by
// a later clear_stale.
void TurnSkillDirs::remove(const fs::path& dir) {
  if (auto removed = base::remove_tree(dir); !removed) {
    agent_log()->warn("Failed to remove temporary Codex skill root {}: {}", dir.string(), removed.error().display());
  }
  std::lock_guard lock(mutex_);
  std::erase(live_, dir);
}

}  // namespace mirevak::agent
