/*
 * Builds the table that ties the page's project and workspace command names to the functions that
 * do the work. Each entry gives a command's name, its body and the arguments read from the call,
 * in the order the body takes them. Most bodies run as blocking commands with the project services
 * put in front of their arguments. The three open commands are coroutines instead: they find a
 * path on the blocking pool and then await the system's opener. The closures that need the
 * application share one ports object through a shared pointer.
 */
#include "projects/project_command_table.h"
#include "base/cause.h"

#include <cstdint>
#include <vector>

#include "commands/binding.h"
#include "projects/project_commands.h"
#include "projects/project_paths.h"
#include "projects/project_refusals.h"
#include "store/drawing_artifacts.h"

namespace mirevak::projects {

namespace fs = std::filesystem;
using commands::arg;
using commands::blocking_command;
using commands::Call;
using commands::path_arg;
using commands::task_command;
using Text = std::string;
using OptCount = std::optional<std::uint32_t>;
using Ports = std::shared_ptr<const ProjectCommandPorts>;

namespace {

// body(const ProjectServices&, T...) as the body of a blocking command.
template <class F>
auto with_services(Ports ports, F body) {
  // The closure holds its own share of the ports, so the services live as long as the command
  // does. The call itself is dropped; the arguments arrive by value and are moved on, so a body
  // with const reference parameters may use them only until it returns.
  return
      [ports = std::move(ports), body](const Call&, auto... args) { return body(ports->services, std::move(args)...); };
}

// Hands the path a blocking step found to the system's opener; a refusal
// answers the command's refusal and the opener's text.
asio::awaitable<Result<bool>> open_found(const ProjectCommandPorts& ports, Result<fs::path> found,
                                         std::string_view failure) {
  // An error of the finding step passes on unchanged, so the page gets that refusal's own text;
  // `failure` is used only when the opener itself fails.
  if (!found) co_return fail(std::move(found.error()));
  Status opened = co_await ports.open_path(path_text(*found));
  if (!opened) co_return fail(AppError::message(base::with_cause(failure, opened.error().display())));
  co_return true;
}

}  // namespace

// The open commands capture `runtime` by reference, so it must outlive the returned table. The
// ports are copied as shared pointers and need no such care.
commands::CommandTable project_command_table(base::Runtime& runtime, const Ports& ports) {
  // Asked anew on each create or add, not once when the table is built.
  auto language = [](const ProjectServices& s) { return path_language_of(s); };
  // A coroutine lambda keeps its captures in the closure and not in the coroutine's frame, so the
  // closure must stay alive until a running call has finished. Its parameters are taken by value
  // because they are still needed after the coroutine first suspends.
  auto open_folder = [&runtime, ports](const Call&, Text id, OptText path) -> asio::awaitable<Result<bool>> {
    // The step runs on another thread and therefore owns what it reads: a share of the ports and
    // the two texts. `id` and `path` are moved from here on and must not be used again in the
    // coroutine.
    auto step = [ports, id = std::move(id), path = std::move(path)] {
      return workspace_folder_to_open(ports->services, id, path);
    };
    // Store and file system work waits on the blocking pool; the opener is awaited only once this
    // has answered.
    Result<fs::path> found = co_await runtime.spawn_blocking(std::move(step));
    co_return co_await open_found(*ports, std::move(found), kOpenProjectFolderFailedText);
  };
  // Works as open_folder does, but the path is required and the step refuses anything that is not
  // a regular file.
  auto open_file = [&runtime, ports](const Call&, Text id, Text path) -> asio::awaitable<Result<bool>> {
    auto step = [ports, id = std::move(id), path = std::move(path)] {
      return workspace_file_to_open(ports->services, id, path);
    };
    Result<fs::path> found = co_await runtime.spawn_blocking(std::move(step));
    co_return co_await open_found(*ports, std::move(found), kOpenFileFailedText);
  };
  // Takes a required path like open_file, but hands the opener the folder that
  // workspace_path_folder_to_open answers for it.
  auto open_path_folder = [&runtime, ports](const Call&, Text id, Text path) -> asio::awaitable<Result<bool>> {
    auto step = [ports, id = std::move(id), path = std::move(path)] {
      return workspace_path_folder_to_open(ports->services, id, path);
    };
    Result<fs::path> found = co_await runtime.spawn_blocking(std::move(step));
    co_return co_await open_found(*ports, std::move(found), kOpenFolderFailedText);
  };
  // The result type is spelled out because the body leaves both with a plain true and, through
  // MV_TRY, with an error.
  auto allow_asset = [ports](const Call&, const Text& path) -> Result<bool> {
    // Both folders are asked for on each call, so the check uses the ones in force now.
    const fs::path file =
        MV_TRY(asset_file_to_allow(ports->services, ports->config_dir(), ports->recordings_dir(), path));
    // The grant goes to the file the check answered, not to the text the page sent.
    ports->allow_asset_file(file);
    return true;
  };
  // Does not go through with_services because the copy also needs the configuration directory,
  // which belongs to the ports and not to the services.
  auto copy_into = [ports](const Call&, const Text& id, const Text& source, const OptText& target) {
    return project_copy_file_into_workspace(ports->services, id, source, target, ports->config_dir());
  };
  // When the database cannot be had, and_then skips the listing and its error becomes the
  // command's answer. A missing limit is passed on as missing.
  auto drawing_artifacts = [ports](const Call&, OptCount limit) {
    return ports->services.database().and_then(
        [&](const store::Database& db) { return store::project_list_drawing_artifacts(db, limit); });
  };

  // Arguments reach a body by position, so their order must follow its parameters. In project_add
  // both "name" and "path" are texts: swapping them would still compile and would store each as
  // the other.
  return {
      blocking_command(runtime, "project_list", with_services(ports, project_list)),
      blocking_command(runtime, "project_create",
                       with_services(ports,
                                     [language](const ProjectServices& s, const OptText& name, const OptText& type,
                                                const OptText& skill, const OptTexts& skills) {
                                       // The language comes from the services and is added here as
                                       // the last argument; the page does not send it.
                                       return project_create(s, name, type, skill, skills, language(s));
                                     }),
                       arg<OptText>("name"), arg<OptText>("projectType"), path_arg<OptText>("workflowSkillPath"),
                       path_arg<OptTexts>("workflowSkillPaths")),
      blocking_command(runtime, "project_create_managed_workspace",
                       with_services(ports, project_create_managed_workspace)),
      blocking_command(runtime, "project_add",
                       with_services(ports,
                                     [language](const ProjectServices& s, const Text& name, const Text& path,
                                                const OptText& type, const OptText& skill, const OptTexts& skills) {
                                       return project_add(s, name, path, type, skill, skills, language(s));
                                     }),
                       arg<Text>("name"), path_arg<Text>("path"), arg<OptText>("projectType"),
                       path_arg<OptText>("workflowSkillPath"), path_arg<OptTexts>("workflowSkillPaths")),
      blocking_command(runtime, "project_update", with_services(ports, project_update), arg<Text>("projectId"),
                       arg<OptText>("name"), path_arg<OptText>("path")),
      blocking_command(runtime, "project_delete", with_services(ports, project_delete), arg<Text>("projectId")),
      blocking_command(runtime, "project_list_workspace_entries", with_services(ports, project_list_workspace_entries),
                       arg<Text>("projectId"), path_arg<OptText>("path")),
      blocking_command(runtime, "project_collect_workspace_index",
                       with_services(ports, project_collect_workspace_index), arg<Text>("projectId")),
      blocking_command(runtime, "project_read_workspace_file", with_services(ports, project_read_workspace_file),
                       arg<Text>("projectId"), path_arg<Text>("path"), arg<std::optional<bool>>("asDocument")),
      blocking_command(runtime, "project_write_workspace_file", with_services(ports, project_write_workspace_file),
                       arg<Text>("projectId"), path_arg<Text>("path"), arg<Text>("content"),
                       arg<OptText>("expectedVersion"), arg<std::optional<bool>>("asDocument")),
      blocking_command(runtime, "project_create_workspace_file", with_services(ports, project_create_workspace_file),
                       arg<Text>("projectId"), path_arg<Text>("fileName"), path_arg<OptText>("targetDirectory"),
                       arg<Text>("contentBase64"), arg<std::optional<bool>>("ifAbsent")),
      blocking_command(runtime, "project_copy_file_into_workspace", copy_into, arg<Text>("projectId"),
                       path_arg<Text>("sourcePath"), path_arg<OptText>("targetDirectory")),
      blocking_command(
          runtime, "project_get_local_file_metadata",
          [](const Call&, const Text& path) { return local_file_metadata(path); }, path_arg<Text>("path")),
      blocking_command(runtime, "project_get_workspace_git_status",
                       with_services(ports, project_get_workspace_git_status), arg<Text>("projectId")),
      task_command("project_open_workspace_folder", open_folder, arg<Text>("projectId"), path_arg<OptText>("path")),
      task_command("project_open_workspace_file", open_file, arg<Text>("projectId"), path_arg<Text>("path")),
      task_command("project_open_workspace_path_folder", open_path_folder, arg<Text>("projectId"),
                   path_arg<Text>("path")),
      blocking_command(runtime, "project_allow_asset_file", allow_asset, path_arg<Text>("path")),
      blocking_command(runtime, "project_list_drawing_artifacts", drawing_artifacts, arg<OptCount>("limit")),
  };
}

}  // namespace mirevak::projects
