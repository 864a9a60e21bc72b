#pragma once
// The page's runtime commands: diagnostics, repair, and the start-up
// resource status with its retry.

#include <filesystem>
#include <functional>

#include "commands/call.h"

namespace mirevak::runtimes {

class RuntimeInstaller;
class StartupResources;

// Where the commands find what they work with. The installer and the
// start-up status exist once the setup step has made them (null before).
struct RuntimeCommandSources {
  std::function<std::filesystem::path()> tools_dir;
  std::function<RuntimeInstaller*()> installer;
  std::function<StartupResources*()> startup;
};

commands::CommandTable runtime_command_table(const RuntimeCommandSources& sources);

}  // namespace mirevak::runtimes
