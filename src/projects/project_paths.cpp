#include "projects/project_paths.h"

#include <array>
#include <optional>
#include <system_error>
#include <utility>

#include "base/path_containment.h"
#include "base/text.h"

namespace mirevak::projects {

namespace fs = std::filesystem;

AppError outside_project_error() { return AppError::invalid_input(std::string(kOutsideProjectText)); }

Result<fs::path> canonicalize_path(const fs::path& path) { return base::canonical_path(path); }

std::string normalize_relative_path(std::string_view text) {
  std::string_view trimmed = base::trim_unicode(text);
  std::string out;
  out.reserve(trimmed.size());
  std::size_t start = 0;
  auto flush = [&](std::size_t end) {
    std::string_view segment = trimmed.substr(start, end - start);
    if (!segment.empty() && segment != ".") {
      if (!out.empty()) out += '/';
      out += segment;
    }
    start = end + 1;
  };
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    if (trimmed[i] == '/' || trimmed[i] == '\\') flush(i);
  }
  flush(trimmed.size());
  return out;
}

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "C:", "d:escape": a drive designator on Windows, refused everywhere so
// that a project behaves the same on every system.
bool is_drive_segment(std::string_view segment) {
  return segment.size() >= 2 && is_ascii_letter(segment[0]) && segment[1] == ':';
}

bool exists_following_links(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::status(path, ec));
}

}  // namespace

Result<fs::path> join_within_project(const fs::path& root, std::string_view text) {
  const std::string normalized = normalize_relative_path(text);
  fs::path joined = root;
  std::string_view rest = normalized;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    if (segment == ".." || is_drive_segment(segment)) return fail(outside_project_error());
    joined /= fs::path(std::string(segment));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return joined;
}

Result<fs::path> ensure_path_in_project(const fs::path& root, const fs::path& path) {
  fs::path canonical = MV_TRY(base::canonical_path(path));
  if (!base::is_within(root, canonical)) return fail(outside_project_error());
  return canonical;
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
    if (rest.empty() || rest.front() == '/') return std::string(row.older) + std::string(rest);
  }
  return std::nullopt;
}

Result<fs::path> resolve_workspace_path(const fs::path& root, std::string_view text) {
  fs::path candidate = MV_TRY(join_within_project(root, text));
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
