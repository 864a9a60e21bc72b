/*
 * Builds the supervisor around one shared core and answers the view from that core's state.
 * Recovery runs before the ports are moved into the core, because it borrows the store, logger and
 * clock from them.
 */
#include "turns/turn_supervisor.h"

#include "turns/supervisor_core.h"

namespace mirevak::turns {

std::shared_ptr<TurnSupervisor> TurnSupervisor::start(base::Runtime& runtime, TurnPorts ports) {
  auto paused = recover_turns_at_startup(*ports.store, *ports.logger, *ports.clock);
  auto core = std::make_shared<detail::SupervisorCore>(runtime, std::move(ports), std::move(paused));
  return std::make_shared<TurnSupervisor>(std::move(core));
}

TurnSupervisor::ConversationView TurnSupervisor::view(const std::string& conversation_id) const {
  // Held until the view is filled, so flags, task id and status belong to one moment.
  std::lock_guard lock(core_->mutex);
  const auto& state = core_->state;
  ConversationView view;
  view.reserved = state.reservations.contains(conversation_id);
  view.paused = state.paused_queues.contains(conversation_id);
  if (auto it = state.active_turns.find(conversation_id); it != state.active_turns.end()) {
    view.active = true;
    view.taskId = it->second.taskId;
    view.status = it->second.projection.status;
  }
  return view;
}

}  // namespace mirevak::turns
