#pragma once
// The page's drama and redraw workflow commands.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "base/async/runtime.h"
#include "commands/call.h"
#include "projects/project_command_table.h"

namespace mirevak::workflows {

struct WorkflowCommandPorts {
  std::shared_ptr<const projects::ProjectCommandPorts> project;
  // The application's resource folder, which holds the installed agent
  // skills; an error text when it cannot be found.
  std::function<Result<std::filesystem::path>()> resource_dir;
  // The folder of the Node program the workflow scripts run with (the
  // managed runtime's, else one on PATH), and the managed runtime's install,
  // awaited when there is none; its outcome does not matter.
  std::function<std::optional<std::filesystem::path>()> node_bin_dir;
  std::function<asio::awaitable<void>()> install_node;
  // The member's key and login token for the scripts that call the member
  // service, and where the login state is kept.
  std::function<Result<std::optional<std::string>>()> stored_api_key;
  std::function<Result<std::optional<std::string>>()> valid_member_token;
  std::function<std::filesystem::path()> auth_state_path;
  // Lets the page load the files of a folder through the asset scheme.
  std::function<void(const std::filesystem::path&)> allow_asset_directory;
};

commands::CommandTable workflow_command_table(base::Runtime& runtime,
                                              const std::shared_ptr<const WorkflowCommandPorts>& ports);

}  // namespace mirevak::workflows
