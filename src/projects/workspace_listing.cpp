/*
 * Reads project folders into entries and orders them for the page. Both listings make the project
 * path canonical, then pass each folder request to list_folder, which resolves it and has
 * read_folder open it from that root. The reader leaves sort_key empty; each listing fills it with
 * the text it sorts by, and entries_of drops it at the end. The index repeats this over a
 * double-ended queue of folders.
 */
#include "projects/workspace_listing.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <deque>
#include <unordered_set>

#include "base/files_within.h"
#include "base/path_containment.h"
#include "base/text.h"
#include "projects/file_info.h"
#include "projects/project_paths.h"
#include "projects/project_refusals.h"

namespace mirevak::projects {

namespace fs = std::filesystem;

// Names are compared exactly and case counts: "build" is skipped, "Build" is not.
bool is_skipped_folder_name(std::string_view name) {
  static constexpr std::array<std::string_view, 10> kSkipped = {
      ".git", ".cache", ".next", ".venv", "__pycache__", "build", "dist", "node_modules", "target", "venv"};
  return std::find(kSkipped.begin(), kSkipped.end(), name) != kSkipped.end();
}

namespace {

// An entry with the lower-cased text it sorts by.
struct Listed {
  WorkspaceEntry entry;
  std::string sort_key;
};

// Outer blanks, separators and ASCII case are evened out first, so "\.Mirevak\Uploads\" counts as
// ".mirevak/uploads". The longer form is tested with its "/", so ".mirevak/uploads-old" does not
// match.
bool is_uploads_request(std::string_view raw) {
  std::string key(base::trim_unicode(raw));
  std::replace(key.begin(), key.end(), '\\', '/');
  std::string_view k = key;
  while (k.starts_with('/')) k.remove_prefix(1);
  while (k.ends_with('/')) k.remove_suffix(1);
  const std::string lowered = base::ascii_lowercase(k);
  return lowered == ".mirevak/uploads" || lowered.starts_with(".mirevak/uploads/");
}

bool is_not_a_folder(const AppError& error) {
  return error.kind == AppError::Kind::Io && error.source == os_error_text(ENOTDIR);
}

// Reads one folder (`prefix` below the root), opened by descriptors from
// the root and listed through its descriptor; its entries' size and time
// come from each entry itself (a link is listed as what it is, never
// followed).
Result<std::vector<Listed>> read_folder(const fs::path& root, const std::string& prefix) {
  auto folder = base::open_folder_within(root, prefix);
  if (!folder) {
    if (is_not_a_folder(folder.error())) return fail(AppError::invalid_input(std::string(kNotAFolderText)));
    return fail(std::move(folder.error()));
  }
  const int fd = folder->fd.get();
  std::vector<Listed> listed;
  for (const std::string& raw_name : MV_TRY(base::folder_entry_names(fd, folder->path))) {
    auto info = entry_info_at(fd, raw_name.c_str());
    if (!info) {
      if (info.error() == ENOENT) continue;  // removed while being listed
      return fail(io_error_at(folder->path.string(), info.error()));
    }
    if (info->is_dir && is_skipped_folder_name(raw_name)) continue;
    Listed item;
    // The lookup above needs the name's exact bytes; the lossy text is for the entry alone.
    item.entry.name = base::lossy_utf8(raw_name);
    item.entry.path = prefix.empty() ? item.entry.name : prefix + "/" + item.entry.name;
    item.entry.isDir = info->is_dir;
    if (!info->is_dir) item.entry.size = info->size;
    item.entry.modifiedAt = file_modified_text(*info);
    listed.push_back(std::move(item));
  }
  return listed;
}

Result<std::vector<Listed>> list_folder(const fs::path& root, const std::optional<std::string>& path) {
  const std::string raw = path.value_or("");
  // Absence is forgiven for the uploads folder alone, and a status that cannot be read is returned
  // as an error, not taken for absence.
  if (is_uploads_request(raw) && !MV_TRY(base::entry_status_within(root, normalize_relative_path(raw))))
    return std::vector<Listed>{};
  const fs::path folder = MV_TRY(resolve_workspace_path(root, raw));
  // Entries get their paths from the resolved folder, which may differ from the path asked for.
  return read_folder(root, MV_TRY(relative_path_in_project(root, folder)));
}

std::vector<WorkspaceEntry> entries_of(std::vector<Listed>&& listed) {
  std::vector<WorkspaceEntry> out;
  out.reserve(listed.size());
  for (auto& item : listed) out.push_back(std::move(item.entry));
  return out;
}

// "资产" matches "资产" and "资产/a.png" but not "资产库". Once the prefix matches and the sizes differ,
// the key is longer, so the index is in range.
bool is_or_below(std::string_view key, std::string_view folder) {
  return key.starts_with(folder) && (key.size() == folder.size() || key[folder.size()] == '/');
}

bool starts_with_any(std::string_view key, std::initializer_list<std::string_view> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return key.starts_with(p); });
}

}  // namespace

Result<std::vector<WorkspaceEntry>> list_workspace_entries(const fs::path& project_dir,
                                                           const std::optional<std::string>& path) {
  const fs::path root = MV_TRY(canonicalize_path(project_dir));
  std::vector<Listed> listed = MV_TRY(list_folder(root, path));
  for (auto& item : listed) item.sort_key = base::to_lower(item.entry.name);
  // Names equal in lower case, such as "A.txt" and "a.txt", keep the order they were read in.
  std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
    if (a.entry.isDir != b.entry.isDir) return a.entry.isDir;
    return a.sort_key < b.sort_key;
  });
  return entries_of(std::move(listed));
}

int workspace_index_priority(std::string_view path) {
  std::string key(path);
  std::replace(key.begin(), key.end(), '\\', '/');
  std::string_view k = key;
  while (k.starts_with('/')) k.remove_prefix(1);

  // The first match wins. "assets" counts alone or with what lies inside its four named folders:
  // "assets/props/a.png" gives 0, "assets/notes.txt" falls through to 3.
  if (is_or_below(k, "资产") || k == "assets" || is_or_below(k, "目标资产") || is_or_below(k, "转绘后内容/目标资产") ||
      is_or_below(k, "结果/资产") ||
      starts_with_any(k, {"assets/characters/", "assets/scenes/", "assets/props/", "assets/wardrobe/"}))
    return 0;
  if (is_or_below(k, "剧本") || is_or_below(k, "分镜") || is_or_below(k, "目标字幕") || is_or_below(k, "目标分镜") ||
      is_or_below(k, "转绘后内容/目标分镜") || is_or_below(k, "视频分析") || k == "视频片段" ||
      starts_with_any(k, {"视频片段/分组方案/", "视频片段/视频提示词/", "视频片段/视频/"}) ||
      k == "转绘后内容/视频片段" ||
      starts_with_any(
          k, {"转绘后内容/视频片段/分组方案/", "转绘后内容/视频片段/视频提示词/", "转绘后内容/视频片段/视频/"}))
    return 1;
  // Must come before the next test, which matches these three too and would give them 4.
  if (k == ".mirevak/project.json" || k == ".mirevak/workbench.json" || k == ".mirevak/artifacts.json") return 2;
  if (is_or_below(k, ".mirevak")) return 4;
  return 3;
}

Result<std::vector<WorkspaceEntry>> collect_workspace_index(const fs::path& project_dir) {
  const fs::path root = MV_TRY(canonicalize_path(project_dir));
  struct Item {
    std::optional<std::string> path;
    int depth = 0;
  };
  struct Ranked {
    Listed listed;
    int priority = 0;
  };
  std::vector<Listed> result;
  std::unordered_set<std::string> seen;
  std::deque<Item> queue{Item{}};
  while (!queue.empty() && result.size() < kWorkspaceIndexLimit) {
    Item item = std::move(queue.front());
    queue.pop_front();
    std::vector<Listed> listed = MV_TRY(list_folder(root, item.path));
    std::vector<Ranked> ranked;
    ranked.reserve(listed.size());
    for (auto& l : listed) {
      l.sort_key = base::to_lower(l.entry.path);
      // Worked out before the move below: a braced list is evaluated left to right, so calling it
      // in there would see a path already moved away.
      const int priority = workspace_index_priority(l.entry.path);
      ranked.push_back(Ranked{std::move(l), priority});
    }
    // This order decides which of a folder's entries get in when the limit cuts it short.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
      if (a.priority != b.priority) return a.priority < b.priority;
      if (a.listed.entry.isDir != b.listed.entry.isDir) return a.listed.entry.isDir;
      return a.listed.sort_key < b.listed.sort_key;
    });
    for (Ranked& r : ranked) {
      // Two queued paths can name one folder through the legacy aliases.
      if (!seen.insert(r.listed.entry.path).second) continue;
      // A folder at depth 7 still queues its subfolders; those at depth 8 are read, but the
      // folders found in them are only listed.
      if (r.listed.entry.isDir && item.depth < kWorkspaceIndexMaxDepth &&
          !is_skipped_folder_name(r.listed.entry.name)) {
        // The path is copied here because the entry itself is moved into the result below.
        Item next{r.listed.entry.path, item.depth + 1};
        // Workflow folders go to the front and are read next, the last one pushed first; the
        // others wait at the back.
        if (r.priority <= 1) {
          queue.push_front(std::move(next));
        } else {
          queue.push_back(std::move(next));
        }
      }
      result.push_back(std::move(r.listed));
      if (result.size() >= kWorkspaceIndexLimit) break;
    }
  }
  // Priority only chose what got in; the answer is ordered by path alone.
  std::stable_sort(result.begin(), result.end(),
                   [](const Listed& a, const Listed& b) { return a.sort_key < b.sort_key; });
  return entries_of(std::move(result));
}

// "剧本/a.md" is first tried as a folder; only the not-a-folder refusal leads on to its parent "剧本",
// and other failures are returned.
Result<fs::path> workspace_path_folder(const fs::path& project_dir, std::string_view path) {
  const fs::path root = MV_TRY(canonicalize_path(project_dir));
  const fs::path resolved = MV_TRY(resolve_workspace_path(root, path));
  // Judged by descriptors from the root: a folder swapped for a link
  // meanwhile is refused, never answered as a place outside.
  auto folder = base::open_folder_within(root, MV_TRY(relative_path_in_project(root, resolved)));
  if (folder) return std::move(folder->path);
  if (!is_not_a_folder(folder.error())) return fail(std::move(folder.error()));
  const fs::path parent = resolved.parent_path();
  // The root's own parent lies outside the project, so a path that resolves to the root must not
  // fall back to it.
  if (parent.empty() || !base::is_within(root, parent)) return fail(outside_project_error());
  return std::move(MV_TRY(base::open_folder_within(root, MV_TRY(relative_path_in_project(root, parent)))).path);
}

}  // namespace mirevak::projects
