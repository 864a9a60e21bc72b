/*
 * Builds placeholder entries that answer every call with an error naming the command.
 */
#include "app/commands/binding.h"

namespace mirevak::app {

std::string unavailable_text(std::string_view name) {
  return "Command " + std::string(name) + " is not available yet";
}

CommandEntry unavailable_command(std::string_view name, RunsOn runs) {
  // A main-thread entry fills the plain function slot and a task entry the coroutine slot; the
  // other stays empty, as with the real commands.
  if (runs == RunsOn::MainThread)
    return CommandEntry{name, runs, [](const Call& call) -> Result<Json> {
                          return fail(AppError::message(unavailable_text(call.command)));
                        }, {}};
  return CommandEntry{name, runs, {}, [](const Call& call) -> asio::awaitable<Result<Json>> {
                        co_return fail(AppError::message(unavailable_text(call.command)));
                      }};
}

}  // namespace mirevak::app
