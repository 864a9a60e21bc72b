/*
 * Holds the plain functions behind command entries: joining tables, turning a synchronous body
 * into a task body, and building placeholder entries.
 */
#include "commands/binding.h"

namespace mirevak::commands {

void append(CommandTable& table, CommandTable more) {
  table.insert(table.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

asio::awaitable<Result<Json>> ready(Result<Json> result) { co_return result; }

TaskBody as_task(MainBody body) {
  // body(call) runs to its end before the coroutine is created, so ready's frame holds the
  // finished result and no reference to call.
  return [body = std::move(body)](const Call& call) { return ready(body(call)); };
}

std::string unavailable_text(std::string_view name) { return "Command " + std::string(name) + " is not available yet"; }

CommandEntry pending_entry(RunsOn runs, std::string_view name, MainBody read_only) {
  MainBody body = [read_only = std::move(read_only)](const Call& call) -> Result<Json> {
    MV_TRY(read_only(call));
    return fail(AppError::message(unavailable_text(call.command)));
  };
  // Task entries carry their body in the last slot, the others in the one before; the unused slot
  // stays empty.
  if (runs != RunsOn::Task) return CommandEntry{name, runs, std::move(body), {}};
  return CommandEntry{name, runs, {}, as_task(std::move(body))};
}

}  // namespace mirevak::commands
