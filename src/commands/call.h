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

namespace mirevak::records {
class WireSchema;
}

namespace mirevak::commands {

struct Call {
  std::string command;
  Json args = Json::object();
  std::string window = "main";  // label of the calling window, from the host
};

// Resolves or rejects the page's promise; safe to call from any thread.
using Answer = std::function<void(Result<Json>)>;

// Where a command's body runs: on the main thread, answered at once; as a
// task on the runtime; or, a body that blocks, on one of the runtime's two
// pools (local work, waits on the network), answered from there.
enum class RunsOn { MainThread, Task, BlockingPool, NetworkPool };

using MainBody = std::function<Result<Json>(const Call&)>;
// The call outlives the awaitable: the dispatcher's task owns it.
using TaskBody = std::function<asio::awaitable<Result<Json>>(const Call&)>;

// The wire types of a command's arguments, in reading order, and of its
// answer (records/wire_schema.h).
struct CommandTypes {
  std::vector<Json> args;
  Json result;
};
using DescribeTypes = CommandTypes (*)(records::WireSchema&);

struct CommandEntry {
  std::string_view name;
  RunsOn runs = RunsOn::Task;
  MainBody main_body;  // RunsOn::MainThread and the pools
  TaskBody task_body;  // RunsOn::Task
  // What the page sends and gets back, for the tool that describes the
  // commands to the page: the argument keys and the describer of their types.
  std::vector<std::string_view> arg_keys;
  DescribeTypes describe_types = nullptr;
};

using CommandTable = std::vector<CommandEntry>;

// Appends `more` to `table`.
void append(CommandTable& table, CommandTable more);

}  // namespace mirevak::commands
