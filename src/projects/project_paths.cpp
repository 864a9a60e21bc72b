/*
 * Maps path texts to places inside a project folder and back, leaving the containment checks to
 * the base helpers. resolve_workspace_path ties the pieces together: it joins the text, looks for
 * the entry, tries the older folder layout if nothing is there, and sends whichever candidate it
 * settles on through ensure_path_in_project. The functions after it work on text alone and touch
 * no disk.
 */
#include "projects/project_paths.h"

#include <array>
#include <optional>
#include <system_error>
#include <utility>

#include "base/path_containment.h"
#include "base/text.h"

namespace mirevak::projects {

namespace fs = std::filesystem;

Result<fs::path> canonicalize_path(const fs::path& path) { return base::canonical_path(path); }

namespace {

// A link whose target is gone counts as missing, so resolve_workspace_path goes on to the older
// layout.
bool exists_following_links(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::status(path, ec));
}

}  // namespace

Result<fs::path> join_within_project(const fs::path& root, std::string_view text) {
  return base::checked_join(root, text);
}

Result<fs::path> ensure_path_in_project(const fs::path& root, const fs::path& path) {
  return base::ensure_within(root, path);
}

Result<fs::path> join_and_check_in_project(const fs::path& root, std::string_view text) {
  fs::path joined = MV_TRY(join_within_project(root, text));
  return ensure_path_in_project(root, joined);
}

Result<std::string> relative_path_in_project(const fs::path& root, const fs::path& path) {
  auto below = base::path_below(root, path);
  if (!below) return fail(outside_project_error());
  return normalize_relative_path(path_text(*below));
}

std::optional<std::string> legacy_workspace_alias(std::string_view n) {
  // Folders of the current redraw layout and where older projects keep the
  // same content, plus two renamed folders. A row matches the name itself or
  // the name followed by "/rest". No two rows match one text.
  struct Row {
    std::string_view current, older;
  };
  static constexpr std::array<Row, 9> kRows = {{
      {"原视频", "源视频"},
      {"视频分析/分析过程", "分析过程"},
      {"视频分析/分析结果", "分析结果"},
      {"目标资产", "转绘后内容/目标资产"},
      {"目标分镜", "转绘后内容/目标分镜"},
      {"视频片段", "转绘后内容/视频片段"},
      {"合成", "转绘后内容/合成"},
      {"源片分析", "原片分析"},
      {"生成产物", "结果"},
  }};
  for (const Row& row : kRows) {
    if (!n.starts_with(row.current)) continue;
    std::string_view rest = n.substr(row.current.size());
    // A shared beginning is not enough: "合成/a.mp4" becomes "转绘后内容/合成/a.mp4", while "合成品/a.mp4"
    // leaves "品/a.mp4" as the rest and moves on to the next row.
    if (rest.empty() || rest.front() == '/') return std::string(row.older) + std::string(rest);
  }
  return std::nullopt;
}

Result<fs::path> resolve_workspace_path(const fs::path& root, std::string_view text) {
  fs::path candidate = MV_TRY(join_within_project(root, text));
  // The current place wins when both layouts hold the entry.
  if (exists_following_links(candidate)) return ensure_path_in_project(root, candidate);
  if (auto alias = legacy_workspace_alias(normalize_relative_path(text))) {
    fs::path alias_candidate = MV_TRY(join_within_project(root, *alias));
    if (exists_following_links(alias_candidate)) return ensure_path_in_project(root, alias_candidate);
  }
  // The error names the path that was asked for, not the alias.
  return ensure_path_in_project(root, candidate);
}

std::string path_text(const fs::path& path) { return base::lossy_utf8(path.native()); }

std::string simplify_windows_path(const fs::path& path) {
  std::string text = path_text(path);
  constexpr std::string_view kUnc = "\\\\?\\UNC\\";
  constexpr std::string_view kVerbatim = "\\\\?\\";
  // The longer prefix has to be tested first because it also begins with kVerbatim; the other way
  // round, "\\?\UNC\s\a" would come out as "UNC\s\a".
  if (text.starts_with(kUnc)) return "\\\\" + text.substr(kUnc.size());
  if (text.starts_with(kVerbatim)) return text.substr(kVerbatim.size());
  return text;
}

void ensure_trailing_newline(std::string& buffer) {
  if (!buffer.empty() && buffer.back() != '\n') buffer += '\n';
}

std::string initials_label(std::string_view name) {
  std::string label;
  int words = 0;
  bool in_word = false;
  base::for_each_code_point(name, [&](const base::CodePoint& cp) {
    const bool word_char = cp.valid && base::is_alphanumeric(cp.value);
    // A word is a run of alphanumeric code points, and an invalid byte ends it like a space does.
    // "my film-part 3" gives "MF": the third and fourth words find the count already at two.
    if (word_char && !in_word && words < 2) {
      label += base::to_upper(name.substr(cp.offset, cp.size));
      ++words;
    }
    in_word = word_char;
  });
  return words == 0 ? "WF" : label;
}

bool is_minimax_h3_model(std::string_view model) { return base::trim_unicode(model).starts_with("minimax-h3-"); }

}  // namespace mirevak::projects
