#include "app/commands/dispatcher.h"

#include <atomic>
#include <exception>

namespace mirevak::app {

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

Dispatcher::Dispatcher(std::vector<CommandEntry> table, base::Runtime& runtime)
    : table_(std::move(table)), runtime_(runtime), in_flight_(std::make_shared<std::atomic<std::size_t>>(0)) {
  for (const auto& entry : table_) by_name_.emplace(entry.name, &entry);
}

bool Dispatcher::knows(std::string_view name) const { return by_name_.contains(name); }

std::size_t Dispatcher::in_flight() const { return in_flight_->load(); }

bool Dispatcher::invoke(Call call, Answer answer) { return start(call, answer); }

bool Dispatcher::start(Call& call, Answer& answer) {
  auto it = by_name_.find(call.command);
  if (it == by_name_.end()) return false;
  const CommandEntry& entry = *it->second;
  if (entry.runs == RunsOn::MainThread) {
    Result<Json> result;
    try {
      result = entry.main_body(call);
    } catch (const std::exception& e) {
      result = fail(AppError::message("Command " + call.command + " failed: " + e.what()));
    }
    answer(std::move(result));
    return true;
  }
  in_flight_->fetch_add(1);
  auto counter = in_flight_;
  // The task owns the call and the answer; the dispatcher keeps no handle.
  runtime_.spawn([](const CommandEntry* command, Call request, Answer respond,
                    std::shared_ptr<std::atomic<std::size_t>> running) -> asio::awaitable<void> {
    Result<Json> result;
    try {
      result = co_await command->task_body(request);
    } catch (const std::exception& e) {
      result = fail(AppError::message("Command " + request.command + " failed: " + e.what()));
    }
    respond(std::move(result));
    running->fetch_sub(1);
  }(&entry, std::move(call), std::move(answer), std::move(counter)));
  return true;
}

void Dispatcher::dispatch(Call call, Answer answer) {
  if (!start(call, answer)) answer(fail(AppError::message(not_found_text(call.command))));
}

}  // namespace mirevak::app
