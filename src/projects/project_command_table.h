#pragma once
// The page's project and workspace commands.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "base/async/runtime.h"
#include "commands/call.h"
#include "projects/project_services.h"

namespace mirevak::projects {

// What the commands reach of the application besides the project services.
struct ProjectCommandPorts {
  ProjectServices services;
  // Opens a path with the system's default handler (a folder in the file
  // manager); the answer is the opener's own.
  std::function<asio::awaitable<Status>(std::string path)> open_path;
  // Lets the page load one file through the asset scheme.
  std::function<void(const std::filesystem::path&)> allow_asset_file;
  // The configuration directory (never granted) and the recordings folder.
  std::function<std::filesystem::path()> config_dir;
  std::function<std::optional<std::filesystem::path>()> recordings_dir;
};

commands::CommandTable project_command_table(base::Runtime& runtime,
                                             const std::shared_ptr<const ProjectCommandPorts>& ports);

}  // namespace mirevak::projects
