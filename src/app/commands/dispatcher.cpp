/*
 * Looks up a command by name and runs its body where the table entry says: on the caller's thread,
 * on one of two pools, or as a coroutine. Both public entry points go through start, which returns
 * false for an unknown name and otherwise sees to the answer. A std::exception thrown by a body
 * becomes an error answer. The in-flight count covers pool and coroutine work, not bodies run
 * directly, and its ownership is shared with the jobs.
 */
#include "app/commands/dispatcher.h"

#include <atomic>
#include <exception>

namespace mirevak::app {

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

Dispatcher::Dispatcher(std::vector<CommandEntry> table, base::Runtime& runtime)
    : table_(std::move(table)), runtime_(runtime), in_flight_(std::make_shared<std::atomic<std::size_t>>(0)) {
  // The map points into table_, so table_ must not grow or be reordered afterwards. If two entries
  // share a name, emplace keeps the first, though size() counts both.
  for (const auto& entry : table_) by_name_.emplace(entry.name, &entry);
}

bool Dispatcher::knows(std::string_view name) const { return by_name_.contains(name); }

std::size_t Dispatcher::in_flight() const { return in_flight_->load(); }

bool Dispatcher::invoke(Call call, Answer answer) { return start(call, answer); }

namespace {

Result<Json> run_sync_body(const CommandEntry& entry, const Call& call) {
  try {
    return entry.main_body(call);
  } catch (const std::exception& e) {
    return fail(AppError::message("Command " + call.command + " failed: " + e.what()));
  }
}

// Counts a command from its start until its job is done or dropped unrun.
struct InFlight {
  explicit InFlight(std::shared_ptr<std::atomic<std::size_t>> running) : counter(std::move(running)) {
    counter->fetch_add(1);
  }
  // A copy would subtract a second time for a single addition.
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;
  ~InFlight() {
    if (counter) counter->fetch_sub(1);
  }
  std::shared_ptr<std::atomic<std::size_t>> counter;
};

}  // namespace

bool Dispatcher::start(Call& call, Answer& answer) {
  auto it = by_name_.find(call.command);
  if (it == by_name_.end()) return false;
  const CommandEntry& entry = *it->second;
  switch (entry.runs) {
    case RunsOn::MainThread: answer(run_sync_body(entry, call)); return true;
    case RunsOn::BlockingPool:
    case RunsOn::NetworkPool: {
      // The pool's thread answers: the call passes through no other thread.
      auto job = [&entry, request = std::move(call), respond = std::move(answer),
                  counted = std::make_shared<InFlight>(in_flight_)] { respond(run_sync_body(entry, request)); };
      // By now call and answer are moved from; entry still refers to the table and may be read.
      if (entry.runs == RunsOn::BlockingPool)
        runtime_.post_blocking(std::move(job));
      else
        runtime_.post_network(std::move(job));
      return true;
    }
    case RunsOn::Task: break;
  }
  in_flight_->fetch_add(1);
  auto counter = in_flight_;
  // The task owns the call and the answer; the dispatcher keeps no handle.
  runtime_.spawn([](const CommandEntry* command, Call request, Answer respond,
                    std::shared_ptr<std::atomic<std::size_t>> running) -> asio::awaitable<void> {
    // The lambda takes its state as parameters because those are stored in the coroutine frame;
    // captures would vanish with the temporary lambda.
    Result<Json> result;
    try {
      result = co_await command->task_body(request);
    } catch (const std::exception& e) {
      result = fail(AppError::message("Command " + request.command + " failed: " + e.what()));
    }
    respond(std::move(result));
    // Subtracted after respond, so a command still counts while its answer is being delivered.
    running->fetch_sub(1);
  }(&entry, std::move(call), std::move(answer), std::move(counter)));
  return true;
}

void Dispatcher::dispatch(Call call, Answer answer) {
  if (!start(call, answer)) answer(fail(AppError::message(not_found_text(call.command))));
}

}  // namespace mirevak::app
