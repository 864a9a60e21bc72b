#pragma once
// The command dispatcher: matches a page command's name against the table,
// runs main-thread commands at once, hands a blocking command to its pool
// (whose thread answers it) and starts every other command as a task on the
// runtime. Every invocation is answered exactly once (but for those still
// queued when the runtime stops).

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/async/runtime.h"
#include "base/error.h"
#include "base/json.h"
#include "commands/call.h"

namespace mirevak::app {

using commands::Answer;
using commands::Call;
using commands::CommandEntry;
using commands::CommandTable;
using commands::MainBody;
using commands::RunsOn;
using commands::TaskBody;

std::string not_found_text(std::string_view name);

class Dispatcher {
 public:
  Dispatcher(std::vector<CommandEntry> table, base::Runtime& runtime);

  // Answers a known command (now or from its task) and returns true; returns
  // false without answering for an unknown name.
  bool invoke(Call call, Answer answer);

  // invoke(), answering "Command {name} not found" for an unknown name.
  void dispatch(Call call, Answer answer);

  bool knows(std::string_view name) const;
  std::size_t size() const { return table_.size(); }
  // Task and pool commands started and not yet answered.
  std::size_t in_flight() const;

 private:
  // invoke() on the caller's call and answer, which it takes only when it
  // knows the command, so that dispatch() can still answer an unknown one.
  bool start(Call& call, Answer& answer);

  std::vector<CommandEntry> table_;
  std::unordered_map<std::string_view, const CommandEntry*> by_name_;
  base::Runtime& runtime_;
  std::shared_ptr<std::atomic<std::size_t>> in_flight_;
};

}  // namespace mirevak::app
