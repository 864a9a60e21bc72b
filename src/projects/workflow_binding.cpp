/*
 * Recognises a project's workflow from its type and skill paths, and brings skill paths and names
 * into a common form. Either a redraw type or a single redraw skill path is enough for a redraw
 * binding, the test ensure_redraw_project_binding relies on. Lists of skill paths are filtered and
 * keep their order, while a workflow's own path is cut down to a short name.
 */
#include "projects/workflow_binding.h"

#include <algorithm>

#include "base/text.h"

namespace mirevak::projects {

namespace {

// Only `type` is lower-cased, so the names passed in must already be lower case.
bool type_is_one_of(std::string_view type, std::initializer_list<std::string_view> names) {
  const std::string lowered = base::ascii_lowercase(base::trim_unicode(type));
  return std::find(names.begin(), names.end(), lowered) != names.end();
}

std::string_view trim_slashes(std::string_view text) {
  while (text.starts_with('/')) text.remove_prefix(1);
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

// Repeated endings all go, so "a.md.md" gives "a"; the match is case-sensitive and "a.MD" stays.
std::string_view strip_md_suffixes(std::string_view text) {
  while (text.ends_with(".md")) text.remove_suffix(3);
  return text;
}

// Plain name components only: no drive, no root, no ".." and no leading ".".
bool is_plain_relative(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  if (path.size() >= 2 && path[1] == ':' && ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z')))
    return false;
  bool first = true;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(start, slash - start);
    // A "." is refused only as the first part, so "./a" fails and "a/./b" passes; ".." is refused
    // anywhere.
    if (part == ".." || (first && part == ".")) return false;
    first = false;
    start = slash + 1;
  }
  return true;
}

}  // namespace

bool is_redraw_project_type(std::string_view type) {
  return type_is_one_of(type, {"redraw", "video-redraw", "video_redraw"});
}

bool is_drama_localization_project_type(std::string_view type) {
  return type_is_one_of(type, {"drama-localization", "drama-localization-redraw"});
}

bool is_redraw_project_binding(std::string_view project_type, std::string_view workflow_skill_path,
                               const std::vector<std::string>& skill_paths) {
  if (is_redraw_project_type(project_type) || is_redraw_skill_path(workflow_skill_path)) return true;
  return std::any_of(skill_paths.begin(), skill_paths.end(),
                     [](const std::string& p) { return is_redraw_skill_path(p); });
}

// A value that is not an object is left alone and gives false.
bool remove_redraw_member(Json& value) { return value.is_object() && json::swap_remove(value, "redraw"); }

std::vector<std::string> normalize_skill_paths(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const std::string& path : paths) {
    std::string n = normalize_skill_path(path);
    if (n.empty() || !is_plain_relative(n)) continue;
    // Duplicates are judged on the normalised form, so two spellings of one path leave a single
    // entry at the first one's place.
    if (std::find(out.begin(), out.end(), n) != out.end()) continue;
    out.push_back(std::move(n));
  }
  return out;
}

std::string normalize_workflow_skill_path(std::string_view path) {
  std::string_view text = trim_slashes(base::trim_unicode(path));
  constexpr std::string_view kWorkflowSkills = "workflow-skills/";
  if (text.starts_with(kWorkflowSkills)) {
    std::string_view rest = text.substr(kWorkflowSkills.size());
    const std::size_t slash = rest.find('/');
    // Everything after the first slash is compared, so "workflow-skills/a/SKILL.md" gives "a",
    // while "workflow-skills/a/b.md" falls through and gives "a/b".
    if (slash != std::string_view::npos && base::equals_ignore_ascii_case(rest.substr(slash + 1), "SKILL.md"))
      return std::string(rest.substr(0, slash));
    return std::string(strip_md_suffixes(rest));
  }
  // The last piece that is neither empty nor "SKILL.md"; the whole text
  // when there is none.
  std::string_view chosen = text;
  std::string_view rest = text;
  // Walks back from the end: "x/film/SKILL.md" skips the file name and chooses "film". A bare
  // "SKILL.md" finds no piece, so the whole text is kept and ends as "SKILL".
  while (true) {
    const std::size_t slash = rest.rfind('/');
    std::string_view piece = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    if (!piece.empty() && !base::equals_ignore_ascii_case(piece, "SKILL.md")) {
      chosen = piece;
      break;
    }
    if (slash == std::string_view::npos) break;
    rest = rest.substr(0, slash);
  }
  return std::string(strip_md_suffixes(chosen));
}

// "video--redraw" gives "Video Redraw": the empty piece between the dashes is dropped and adds no
// second space.
std::string join_dash_parts(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t dash = text.find('-', start);
    if (dash == std::string_view::npos) dash = text.size();
    std::string_view piece = text.substr(start, dash - start);
    if (!piece.empty()) {
      if (!out.empty()) out += ' ';
      // Takes a whole code point, not one byte, so a multi-byte first letter is not split.
      const base::CodePoint first = base::decode_at(piece, 0);
      out += base::to_upper(piece.substr(0, first.size));
      out += piece.substr(first.size);
    }
    start = dash + 1;
  }
  return out;
}

}  // namespace mirevak::projects
