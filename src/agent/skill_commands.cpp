#include "agent/skill_commands.h"

#include <fmt/format.h>

#include "agent/agent_refusals.h"
#include "agent/skills.h"
#include "base/files_within.h"
#include "base/json.h"
#include "base/text.h"
#include "store/workflow_skill_paths.h"

namespace mirevak::agent {

namespace {

constexpr std::size_t kProjectFileLimit = 65536;
constexpr std::size_t kSmallProjectFileLimit = 12288;

// Splits at "/" (and "\"); empty parts and inner "." parts are dropped. None
// when a part is "..", the first part is ".", or the path is absolute.
std::optional<std::vector<std::string>> plain_components(std::string_view path) {
  if (!path.empty() && (path.front() == '/' || path.front() == '\\')) return std::nullopt;
  if (path.size() >= 2 && path[1] == ':') return std::nullopt;  // a drive prefix
  std::vector<std::string> parts;
  std::size_t start = 0;
  bool first = true;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/' && path[i] != '\\') continue;
    std::string part(path.substr(start, i - start));
    start = i + 1;
    if (part == "..") return std::nullopt;
    if (part == ".") {
      if (first) return std::nullopt;
      continue;
    }
    if (part.empty()) continue;
    first = false;
    parts.push_back(std::move(part));
  }
  return parts;
}

}  // namespace

std::optional<std::string> validate_workflow_skill_path(std::string_view path) {
  const std::string normalized = store::normalize_skill_path(path);
  if (normalized.empty()) return std::nullopt;
  auto parts = plain_components(normalized);
  if (!parts) return std::nullopt;
  if (!parts->empty() && base::equals_ignore_ascii_case(parts->back(), "SKILL.md")) parts->pop_back();
  if (parts->empty()) return std::nullopt;
  std::string joined;
  for (const auto& part : *parts) joined += (joined.empty() ? "" : "/") + part;
  return joined;
}

std::optional<std::filesystem::path> join_plain_relative_path(const std::filesystem::path& base,
                                                              std::string_view relative) {
  auto parts = plain_components(relative);
  if (!parts) return std::nullopt;
  std::filesystem::path joined = base;
  for (const auto& part : *parts) joined /= part;
  return joined;
}

namespace {

// A regular file below `base` of at most `limit` bytes holding UTF-8, read
// through descriptors walked from `base` (a project, mostly, where anything
// at work may swap a folder for a link): nothing when it is missing, too
// large, not a regular file, or when the path, a linked folder on the way or
// a link at its name leads out.
std::optional<std::string> read_text_below(const std::filesystem::path& base, std::string_view relative,
                                           std::size_t limit) {
  if (!plain_components(relative)) return std::nullopt;
  auto text = base::read_document_within(base, relative, limit);
  if (!text || !*text || !base::is_valid_utf8(**text)) return std::nullopt;
  return std::move(**text);
}

}  // namespace

std::optional<std::string> read_project_text_file(const std::filesystem::path& base, std::string_view relative) {
  return read_text_below(base, relative, kProjectFileLimit);
}

std::optional<std::string> read_small_project_text_file(const std::filesystem::path& base, std::string_view relative) {
  return read_text_below(base, relative, kSmallProjectFileLimit);
}

Result<std::vector<records::CodexSkillReference>> codex_list_skills(
    const std::optional<std::filesystem::path>& resource_dir) {
  std::vector<records::CodexSkillReference> references;
  auto dir = agent_skills_dir(resource_dir);
  if (!dir) return references;
  auto skills = MV_TRY(list_agent_skills(*dir));
  for (const auto& skill : skills) {
    references.push_back({skill.name, base::lossy_utf8((skill.path / "SKILL.md").string())});
  }
  return references;
}

Result<std::optional<std::string>> codex_read_skill_canvas_navigation(
    const std::optional<std::filesystem::path>& resource_dir, std::string_view workflow_skill_path) {
  auto dir = agent_skills_dir(resource_dir);
  if (!dir) return std::optional<std::string>{};
  auto skill = validate_workflow_skill_path(workflow_skill_path);
  if (!skill) return std::optional<std::string>{};
  const std::string relative = *skill + "/references/canvas-navigation.json";
  auto text = read_small_project_text_file(*dir, relative);
  if (!text) return std::optional<std::string>{};
  if (auto checked = json::check(*text); !checked) {
    return fail(AppError::message(fmt::format("{} {}: {}", relative, kNotValidJsonText, checked.error().text())));
  }
  return text;
}

}  // namespace mirevak::agent
