#pragma once
// One call of a page command and one entry of a command table. Subsystems
// build their own tables of entries beside their command bodies; the
// application joins them and hands them to its dispatcher.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/error.h"
#include "base/json.h"

namespace mirevak::commands {

struct Call {
  std::string command;
  Json args = Json::object();
  std::string window = "main";  // label of the calling window, from the host
};

// Resolves or rejects the page's promise; safe to call from any thread.
using Answer = std::function<void(Result<Json>)>;

enum class RunsOn { MainThread, Task };

using MainBody = std::function<Result<Json>(const Call&)>;
// The call outlives the awaitable: the dispatcher's task owns it.
using TaskBody = std::function<asio::awaitable<Result<Json>>(const Call&)>;

struct CommandEntry {
  std::string_view name;
  RunsOn runs = RunsOn::Task;
  MainBody main_body;  // RunsOn::MainThread
  TaskBody task_body;  // RunsOn::Task
};

using CommandTable = std::vector<CommandEntry>;

// Appends `more` to `table`.
void append(CommandTable& table, CommandTable more);

}  // namespace mirevak::commands
