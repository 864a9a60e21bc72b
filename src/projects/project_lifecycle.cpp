/*
 * Creates, adds and lists projects and settles which workflow each one is bound to. Creating makes
 * the folder, writes a marker, prepares the workspace and stores the record last; adding checks an
 * existing folder, stores the record and prepares afterwards. Both use choose_binding, and prepare
 * a workspace only when it yields a project type and a skill path. Listing fills in bindings that
 * stored records lack, from the project's files or its conversations, then reads the records
 * again. While listing, trouble with one project's binding is logged and the rest go on.
 */
#include "projects/project_lifecycle.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>
#include <spdlog/logger.h>

#include "base/checked_join.h"
#include "base/files_within.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/text.h"
#include "projects/project_loading.h"
#include "projects/project_paths.h"
#include "projects/project_refusals.h"
#include "store/conversations.h"
#include "store/projects.h"

namespace mirevak::projects {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "mirevak_vorn_lib::commands::project";

// Makes missing, empty and all-blank text the same, so callers test for one case only: " redraw "
// gives "redraw" and "  " gives nothing.
std::optional<std::string> trimmed_text(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string_view t = base::trim_unicode(*text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// Judged by the error code alone: create_directories also returns false when the folder is already
// there, which is fine here.
Status create_folder_with_parents(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(io_error_at(folder.string(), ec));
  return {};
}

// Uses lstat so that a link whose target is gone still counts as a taken name. Any failure reads
// as "not there"; create_new_folder then meets the real error.
bool entry_exists(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Creates the last component only, so a folder that appeared meanwhile is
// never shared. Answers false when the entry exists.
Result<bool> create_new_folder(const fs::path& folder) {
  // The system's umask takes its bits off this mode.
  if (::mkdir(folder.c_str(), 0777) == 0) return true;
  // Also the answer when the name belongs to a file or a link, so the caller moves on to another
  // name.
  if (errno == EEXIST) return false;
  return fail(io_error_at(folder.string(), errno));
}

// Writes only if the marker is absent, so an existing one is never replaced.
Status write_creation_marker(const fs::path& folder) {
  Json document = Json::object();
  document["schemaVersion"] = 1;
  document["origin"] = "mirevakvorn_project_create";
  MV_TRY(base::write_file_if_absent_within(folder, kCreationMarkerPath, json::dump_pretty(document) + "\n", 0644));
  return {};
}

}  // namespace

// The tests run from cheap to costly: the text first, then the file system. Each refusal is an
// invalid input error with its own text.
Status check_folder_to_add(std::string_view path) {
  const fs::path folder(path);
  // System calls stop at a NUL, so the folder tested would not be the one the whole text names.
  if (base::has_nul(path)) return fail(AppError::invalid_input(std::string(base::kNulInPathText)));
  // A relative path would mean another folder whenever the working directory changed.
  if (!folder.is_absolute()) return fail(AppError::invalid_input(std::string(kProjectPathNotAbsoluteText)));
  std::error_code ec;
  // Resolves links and "..", and fails when the path does not exist, which the next test turns
  // into the "not a folder" refusal.
  const fs::path canonical = fs::canonical(folder, ec);
  if (ec || !fs::is_directory(canonical, ec))
    return fail(AppError::invalid_input(std::string(kProjectPathNotFolderText)));
  // Compared after resolving, so "/usr/.." or a link to "/" is refused like "/" itself.
  if (canonical == canonical.root_path()) return fail(AppError::invalid_input(std::string(kProjectAtRootText)));
  return {};
}

// Nothing unless both the type and the skill path are known. The list need not be tested, since
// choose_binding takes a missing skill path from its front.
std::optional<WorkflowBinding> BindingChoice::complete() const {
  if (!projectType || !workflowSkillPath) return std::nullopt;
  return WorkflowBinding{*projectType, join_dash_parts(*projectType), *workflowSkillPath, skillPaths};
}

// Settles the three parts in a fixed order: the list, then the skill path, then the type, as each
// may fall back on the one before. With only a list of two paths given, the first becomes the
// skill path and the type is derived from it.
BindingChoice choose_binding(const std::optional<std::string>& project_type,
                             const std::optional<std::string>& workflow_skill_path,
                             const std::optional<std::vector<std::string>>& workflow_skill_paths) {
  BindingChoice choice;
  choice.skillPaths = normalize_skill_paths(workflow_skill_paths.value_or(std::vector<std::string>{}));
  // An explicit path is only trimmed; one taken from the list is normalised.
  choice.workflowSkillPath = trimmed_text(workflow_skill_path);
  if (choice.workflowSkillPath) {
    // An explicit path fills an empty list only; a list that has entries stays as it is, even if
    // the path is not among them.
    if (choice.skillPaths.empty()) choice.skillPaths.push_back(*choice.workflowSkillPath);
  } else if (!choice.skillPaths.empty()) {
    choice.workflowSkillPath = choice.skillPaths.front();
  }
  // A type that was given wins; otherwise the normalised skill path serves as the type.
  choice.projectType = trimmed_text(project_type);
  if (!choice.projectType && choice.workflowSkillPath)
    choice.projectType = normalize_workflow_skill_path(*choice.workflowSkillPath);
  return choice;
}

// Turns a display name into a single folder name in three steps: replace signs, join the words
// with dashes, trim outer dashes. "My film: 2" becomes "My film- 2" and then "My-film--2". Slashes
// and dots become dashes too, so the name can neither hold a separator nor be "..".
std::string project_folder_name(std::string_view display_name) {
  std::string replaced;
  base::for_each_code_point(display_name, [&](const base::CodePoint& cp) {
    const bool keep =
        cp.valid && (base::is_alphanumeric(cp.value) || cp.value == U' ' || cp.value == U'-' || cp.value == U'_');
    if (keep) {
      // Copies the code point's original bytes, so letters outside ASCII survive whole.
      replaced.append(display_name.substr(cp.offset, cp.size));
    } else {
      replaced += '-';
    }
  });
  std::string joined;
  std::size_t start = 0;
  // The bound includes the end: with `start` at the size, the search finds nothing, the part is
  // empty, and `start` moves past the size and ends the loop.
  while (start <= replaced.size()) {
    std::size_t blank = replaced.find(' ', start);
    if (blank == std::string::npos) blank = replaced.size();
    // Skips the empty parts that leading, trailing or doubled blanks leave.
    if (blank > start) {
      if (!joined.empty()) joined += '-';
      joined.append(replaced, start, blank - start);
    }
    start = blank + 1;
  }
  const std::size_t first = joined.find_first_not_of('-');
  if (first == std::string::npos) return "Untitled-project";
  // The last match must exist because a first one does. For "--a-b-" the first is 2 and the last
  // 4, so 3 characters remain: "a-b".
  return joined.substr(first, joined.find_last_not_of('-') - first + 1);
}

// The record is stored last, so a project enters the store only after its folder, its marker and
// any workspace preparation succeeded.
Result<store::ProjectRecord> create_project(const ProjectServices& services, const store::Database& database,
                                            const std::optional<std::string>& name,
                                            const std::optional<std::string>& project_type,
                                            const std::optional<std::string>& workflow_skill_path,
                                            const std::optional<std::vector<std::string>>& workflow_skill_paths,
                                            std::string_view path_language) {
  const fs::path workspace = services.workspace_dir();
  MV_TRY(create_folder_with_parents(workspace));
  // The display name keeps its blanks and signs; only the folder name is reduced.
  const std::string display_name = trimmed_text(name).value_or("Untitled project");
  const std::string folder_name = project_folder_name(display_name);

  fs::path folder;
  // The first try has no number. With "Film" and "Film-2" taken, the third try makes "Film-3".
  for (std::uint64_t n = 1;; ++n) {
    folder = workspace / (n == 1 ? folder_name : fmt::format("{}-{}", folder_name, n));
    if (entry_exists(folder)) continue;
    // The creation itself decides, not the look before it: false means the name was taken in
    // between and the next number is tried. Other errors, such as a missing permission, end the
    // loop through MV_TRY.
    if (MV_TRY(create_new_folder(folder))) break;
  }
  MV_TRY(write_creation_marker(folder));

  const BindingChoice choice = choose_binding(project_type, workflow_skill_path, workflow_skill_paths);
  // Without a complete binding nothing is prepared, yet whichever part is known is still stored
  // below.
  if (auto binding = choice.complete())
    MV_TRY(services.prepare_workspace(folder, display_name, *binding, true, path_language));
  return store::insert_project(database, display_name, path_text(folder), false, choice.projectType,
                               choice.workflowSkillPath);
}

// The folder already exists, so nothing is made and no marker is written. Here the record is
// stored before the workspace is prepared, the reverse of create_project.
Result<store::ProjectRecord> add_project(const ProjectServices& services, const store::Database& database,
                                         const std::string& name, const std::string& path,
                                         const std::optional<std::string>& project_type,
                                         const std::optional<std::string>& workflow_skill_path,
                                         const std::optional<std::vector<std::string>>& workflow_skill_paths,
                                         std::string_view path_language) {
  // Must precede the insert, so that a refused folder leaves no record.
  MV_TRY(check_folder_to_add(path));
  const BindingChoice choice = choose_binding(project_type, workflow_skill_path, workflow_skill_paths);
  store::ProjectRecord record =
      MV_TRY(store::insert_project(database, name, path, false, choice.projectType, choice.workflowSkillPath));
  // Preparation uses the path and name from the stored record, not the arguments.
  if (auto binding = choice.complete())
    MV_TRY(services.prepare_workspace(record.path, record.name, *binding, false, path_language));
  return record;
}

// Tries at most five names, each with a fresh time and random number. A clash needs the same
// second and the same six digits, so there is no counting up as in create_project.
Result<store::ProjectRecord> create_managed_project_dir(const ProjectServices& services,
                                                        const store::Database& database) {
  const fs::path workspace = services.workspace_dir();
  MV_TRY(create_folder_with_parents(workspace));
  for (int attempt = 0; attempt < 5; ++attempt) {
    const base::TimePoint now = services.clock->now();
    const std::uint32_t random = MV_TRY(services.random_u32());
    const std::string stamp = MV_TRY(base::format_local(now, "%Y%m%d-%H%M%S"));
    // The remainder keeps the number below a million and the padding makes it six digits: 42 gives
    // "000042".
    const fs::path folder = workspace / fmt::format("session-{}-{:06}", stamp, random % 1000000);
    // Only a taken name leads to another try; any other error ends the command.
    if (!MV_TRY(create_new_folder(folder))) continue;
    // Made from the same `now` as the folder's stamp, so the two cannot show different times.
    const std::string display_name = "Quick Chat " + MV_TRY(base::format_local(now, "%Y-%m-%d %H:%M"));
    return store::insert_project(database, display_name, path_text(folder), true, std::nullopt, std::nullopt);
  }
  return fail(AppError::message(std::string(kNoManagedFolderText)));
}

// Has three outcomes: the parsed value, nothing when there is no usable file, and an error when a
// file is there but cannot be read or parsed.
Result<std::optional<Json>> read_project_json(const fs::path& root, std::string_view relative) {
  // A linked hidden folder must not pull in a file from outside the project;
  // a pipe or a huge file planted there must not stall or swamp the reader.
  auto file = MV_TRY(base::open_file_within(root, relative));
  struct stat st {};
  // Looks at the opened descriptor and not at the path, so the file judged is the file read.
  if (!file || ::fstat(file->fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::optional<Json>();
  const std::string text =
      MV_TRY(base::read_opened_state_file(file->fd.get(), file->path, base::kProjectDocumentLimit));
  auto node = json::parse_node(text);
  if (!node) return fail(json_error_at(path_text(file->path), node.error().text()));
  return std::optional<Json>(json::to_value(*node));
}

namespace {

struct Binding {
  std::string type, skill;
};

// A missing key, a value that is not a string and a failed test all count as no match.
bool string_member_matches(const Json& object, std::string_view key, bool (*test)(std::string_view)) {
  auto it = object.find(std::string(key));
  return it != object.end() && it->is_string() && test(it->get_ref<const std::string&>());
}

// Where a project without a stored binding gets one from: its own files
// first, then the skills its conversations used.
Result<std::optional<Binding>> discover_binding(const store::Database& database, const store::ProjectRecord& record) {
  const fs::path root(record.path);
  // A drama type here settles the matter and the manifest is not read. Broken JSON ends the search
  // with an error instead of passing on to the next source.
  auto project = MV_TRY(read_project_json(root, ".mirevak/project.json"));
  if (project && project->is_object() &&
      string_member_matches(*project, "projectType", &is_drama_localization_project_type))
    return Binding{"drama-localization-redraw", "mirevak-drama-localization-pipeline/SKILL.md"};
  auto manifest = MV_TRY(read_project_json(root, ".mirevak/project_manifest.json"));
  if (manifest && manifest->is_object()) {
    // Either the manifest's type or its workflow's skill path is enough; the second is looked at
    // only when the first does not match.
    bool redraw = string_member_matches(*manifest, "projectType", &is_redraw_project_type);
    auto workflow = manifest->find("workflow");
    if (!redraw && workflow != manifest->end() && workflow->is_object())
      redraw = string_member_matches(*workflow, "skillPath", &is_redraw_skill_path);
    if (redraw) return Binding{"redraw", "redraw/SKILL.md"};
  }
  const auto conversations = MV_TRY(store::list_conversations(database, record.id, true));
  // Both flags are gathered over all conversations before deciding, so their order does not
  // matter.
  bool legacy = false, redraw = false;
  for (const auto& conversation : conversations) {
    const std::string skill = conversation.workflowSkillPath.value_or("");
    legacy = legacy || is_legacy_localization_skill_path(skill);
    redraw = redraw || is_redraw_skill_path(skill);
  }
  // Conversations of both kinds give no clear answer: neither test holds, the project stays
  // unbound, and the next listing searches again.
  if (redraw && !legacy) return Binding{"redraw", "redraw/SKILL.md"};
  if (legacy && !redraw) return Binding{"drama-localization-redraw", "mirevak-drama-localization-pipeline/SKILL.md"};
  return std::optional<Binding>();
}

// One blank member makes the binding incomplete, and a backfill then replaces both.
bool has_complete_binding(const store::ProjectRecord& record) {
  return !base::is_blank(record.projectType.value_or("")) && !base::is_blank(record.workflowSkillPath.value_or(""));
}

}  // namespace

// Fails only when the store cannot be listed, at the start or at the end; errors inside the loop
// become warnings.
Result<std::vector<store::ProjectRecord>> list_projects(const ProjectServices& services,
                                                        const store::Database& database) {
  auto records = MV_TRY(store::list_all_projects(database));
  auto log = base::named_logger(kLogTarget);
  // A copy of its own, since the backfill replaces it with the record the store answers.
  for (store::ProjectRecord record : records) {
    std::error_code ec;
    // A folder that is gone is passed over quietly. The error code form keeps is_directory from
    // throwing.
    if (!has_complete_binding(record) && fs::is_directory(record.path, ec)) {
      // The inner function gives MV_TRY something to return from, so an error ends this project's
      // backfill and not the whole listing.
      auto backfilled = [&]() -> Status {
        auto found = MV_TRY(discover_binding(database, record));
        if (found) record = MV_TRY(store::set_project_workflow_binding(database, record.id, found->type, found->skill));
        return {};
      }();
      if (!backfilled)
        log->warn("Failed to backfill project workflow binding for {} ({}): {}", record.name, record.path,
                  backfilled.error().display());
    }
    // Runs for every record, also after a failed backfill, and sees a binding that was just found.
    if (auto prepared = ensure_redraw_project_binding(services, record); !prepared)
      log->warn("Failed to migrate project workspace contract for {} ({}): {}", record.name, record.path,
                prepared.error().display());
  }
  // Read again because the loop changed only its copies and the store may hold newer bindings.
  return store::list_all_projects(database);
}

}  // namespace mirevak::projects
