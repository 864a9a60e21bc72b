/*
 * Keeps all bookkeeping in maps guarded by one mutex and hands callers move-only handles whose
 * destructors undo their entry, so an early return or an abandoned coroutine still gives its claim
 * back. The handles hold a plain pointer to the state, which must therefore outlive them.
 * Coroutines wait for a thread on shared watches: the map entry holds the watch, a waiter
 * subscribes to it, and the last user being waited for closes it. No coroutine suspends while the
 * mutex is held.
 */
#include "agent/app_server_state.h"

#include <algorithm>
#include <limits>

#include "agent/log.h"
#include "base/text.h"

namespace mirevak::agent {

namespace {

// Makes " a " and "a" share one map entry and turns a blank id into none. cancel_conversation,
// children_of, requests_in_flight and use_thread_for_recovery take their id as given, so they need
// the trimmed form to meet the same entry.
std::optional<std::string> trimmed_id(const std::optional<std::string>& id) {
  if (!id) return std::nullopt;
  auto text = base::trim_unicode(*id);
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

}  // namespace

// ---- tickets -----------------------------------------------------------------

CodexAppServerState::ConversationTicket::ConversationTicket(ConversationTicket&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)),
      conversation_id_(std::move(other.conversation_id_)),
      generation_(other.generation_),
      armed_(std::exchange(other.armed_, false)) {}

CodexAppServerState::ConversationTicket& CodexAppServerState::ConversationTicket::operator=(
    ConversationTicket&& other) noexcept {
  if (this != &other) {
    // Gives back the claim this ticket already holds before taking over the other; without it the
    // old conversation's count would stay raised.
    release();
    state_ = std::exchange(other.state_, nullptr);
    conversation_id_ = std::move(other.conversation_id_);
    generation_ = other.generation_;
    armed_ = std::exchange(other.armed_, false);
  }
  return *this;
}

CodexAppServerState::ConversationTicket::~ConversationTicket() { release(); }

// Answers only once: release_ticket disarms the ticket, so a second call, or the destructor after
// an explicit release, returns false and leaves the count alone. A ticket made for a blank id was
// never armed and also answers false.
bool CodexAppServerState::ConversationTicket::release() {
  if (!armed_ || !state_) return false;
  return state_->release_ticket(*this);
}

CodexAppServerState::ConversationTicket CodexAppServerState::count_conversation_request(
    const std::optional<std::string>& conversation_id) {
  ConversationTicket ticket;
  ticket.conversation_id_ = trimmed_id(conversation_id);
  if (!ticket.conversation_id_) return ticket;
  std::lock_guard lock(mutex_);
  auto& entry = conversations_[*ticket.conversation_id_];
  // Stops at the maximum, since wrapping to 0 would make a busy conversation look idle.
  if (entry.in_flight < std::numeric_limits<std::uint32_t>::max()) ++entry.in_flight;
  ticket.state_ = this;
  // Remembers the generation at the time of the claim; a later cancel raises the entry's number
  // above it.
  ticket.generation_ = entry.generation;
  ticket.armed_ = true;
  return ticket;
}

bool CodexAppServerState::release_ticket(ConversationTicket& ticket) {
  ticket.armed_ = false;
  std::lock_guard lock(mutex_);
  auto it = conversations_.find(*ticket.conversation_id_);
  if (it == conversations_.end()) return true;
  // A request claimed at generation 0 sees true once a cancel has raised the entry to 1. One
  // counted after that cancel starts at 1 and sees false, so a cancel reaches only the requests
  // that were there before it.
  const bool cancelled = it->second.generation > ticket.generation_;
  // The last claim removes the entry, generation included, so the next request of the conversation
  // starts again from 0.
  if (it->second.in_flight <= 1) {
    conversations_.erase(it);
  } else {
    --it->second.in_flight;
  }
  return cancelled;
}

// ---- children ------------------------------------------------------------------

CodexAppServerState::ChildRegistration::ChildRegistration(ChildRegistration&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)),
      conversation_id_(std::move(other.conversation_id_)),
      pid_(other.pid_) {}

CodexAppServerState::ChildRegistration& CodexAppServerState::ChildRegistration::operator=(
    ChildRegistration&& other) noexcept {
  if (this != &other) {
    drop();
    state_ = std::exchange(other.state_, nullptr);
    conversation_id_ = std::move(other.conversation_id_);
    pid_ = other.pid_;
  }
  return *this;
}

CodexAppServerState::ChildRegistration::~ChildRegistration() { drop(); }

void CodexAppServerState::ChildRegistration::drop() {
  // Clears the pointer before unregistering, so a second drop or a moved-from handle does nothing.
  if (auto* state = std::exchange(state_, nullptr)) state->unregister_child(conversation_id_, pid_);
}

CodexAppServerState::ChildRegistration CodexAppServerState::register_child(
    std::uint32_t pid, const std::optional<std::string>& conversation_id) {
  ChildRegistration registration;
  registration.state_ = this;
  registration.pid_ = pid;
  registration.conversation_id_ = trimmed_id(conversation_id);
  std::lock_guard lock(mutex_);
  last_child_ = pid;
  // A child without a conversation is remembered only as last_child_, so children_of never lists
  // it.
  if (registration.conversation_id_) children_[*registration.conversation_id_].push_back(pid);
  return registration;
}

void CodexAppServerState::unregister_child(const std::optional<std::string>& conversation_id, std::uint32_t pid) {
  std::lock_guard lock(mutex_);
  if (conversation_id) {
    if (auto it = children_.find(*conversation_id); it != children_.end()) {
      std::erase(it->second, pid);
      if (it->second.empty()) children_.erase(it);
    }
  }
  // When the most recent child goes, the replacement is the first process of the first
  // conversation in id order, not the next most recent. With 10 under "a", 20 under "b" and then
  // 30 under "c", dropping 30 makes 10 the last child. An older child registered without a
  // conversation is not found here.
  if (last_child_ == pid) {
    last_child_.reset();
    for (const auto& [_, pids] : children_) {
      if (!pids.empty()) {
        last_child_ = pids.front();
        break;
      }
    }
  }
}

// ---- thread users ---------------------------------------------------------------

CodexAppServerState::ThreadUse::ThreadUse(ThreadUse&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)),
      conversation_id_(std::move(other.conversation_id_)),
      recovery_(other.recovery_),
      ending_(other.ending_) {}

CodexAppServerState::ThreadUse& CodexAppServerState::ThreadUse::operator=(ThreadUse&& other) noexcept {
  if (this != &other) {
    drop();
    state_ = std::exchange(other.state_, nullptr);
    conversation_id_ = std::move(other.conversation_id_);
    recovery_ = other.recovery_;
    ending_ = other.ending_;
  }
  return *this;
}

CodexAppServerState::ThreadUse::~ThreadUse() { drop(); }

void CodexAppServerState::ThreadUse::drop() {
  if (auto* state = std::exchange(state_, nullptr)) state->leave_thread(conversation_id_, recovery_, ending_);
}

// Counts a turn's use as ending at most once and ignores recoveries and empty uses. The ending_
// flag travels with the handle so that leave_thread knows to lower the count again.
void CodexAppServerState::ThreadUse::agent_ending() {
  if (!state_ || recovery_ || ending_) return;
  ending_ = true;
  state_->mark_agent_ending(conversation_id_);
}

void CodexAppServerState::mark_agent_ending(const std::string& conversation_id) {
  std::lock_guard lock(mutex_);
  auto& users = thread_users_[conversation_id];
  // The first ending turn creates the watch and later ones share it, so waiters wake only when all
  // of them are done.
  if (users.ending++ == 0) users.ended = std::make_shared<base::Watch<bool>>(false);
}

std::shared_ptr<base::Watch<bool>> CodexAppServerState::agent_still_ending(const std::string& conversation_id) {
  std::lock_guard lock(mutex_);
  auto it = thread_users_.find(conversation_id);
  return it != thread_users_.end() && it->second.ending > 0 ? it->second.ended : nullptr;
}

// A null result has two meanings, told apart by refused: the caller may go on, or a recovery was
// turned away because a turn is counted. Check and claim happen under one lock, so two recoveries
// cannot both start.
std::shared_ptr<base::Watch<bool>> CodexAppServerState::enter_thread(const std::string& conversation_id, bool turn,
                                                                     bool& refused) {
  std::lock_guard lock(mutex_);
  auto& users = thread_users_[conversation_id];
  refused = false;
  if (turn) {
    ++users.turns;  // counted at once: a recovery from now on leaves the thread to this turn
    return users.recovery;
  }
  if (users.turns > 0) {
    refused = true;
    return nullptr;
  }
  // Nothing is claimed for the caller here; it has to wait for this watch and then call again.
  if (users.recovery) return users.recovery;
  users.recovery = std::make_shared<base::Watch<bool>>(false);
  return nullptr;
}

void CodexAppServerState::leave_thread(const std::string& conversation_id, bool recovery, bool ending) {
  std::shared_ptr<base::Watch<bool>> ended;
  {
    std::lock_guard lock(mutex_);
    auto it = thread_users_.find(conversation_id);
    if (it == thread_users_.end()) return;
    auto& users = it->second;
    if (recovery) {
      // Moving the watch out also leaves users.recovery null, which the erase check below relies
      // on.
      ended = std::move(users.recovery);
    } else if (users.turns > 0) {
      --users.turns;
    }
    // With two turns ending, the first to leave lowers the count from 2 to 1 and keeps the watch
    // open; the second reaches 0 and takes it out to be closed. A recovery never has ending set,
    // so this cannot overwrite the watch taken above.
    if (ending && users.ending > 0 && --users.ending == 0) ended = std::move(users.ended);
    if (users.turns == 0 && !users.recovery && users.ending == 0) thread_users_.erase(it);
  }
  // Closed after the lock is released, because whoever wakes goes back to enter_thread or
  // agent_still_ending, and both take the mutex.
  if (ended) ended->close();
}

asio::awaitable<CodexAppServerState::ThreadUse> CodexAppServerState::use_thread_for_turn(
    const std::optional<std::string>& conversation_id) {
  ThreadUse use;
  auto id = trimmed_id(conversation_id);
  if (!id) co_return use;
  bool refused = false;
  auto recovery = enter_thread(*id, true, refused);
  // Set before the first wait: the turn is already counted, and from here on destroying the
  // coroutine while it waits gives that count back.
  use.state_ = this;
  use.conversation_id_ = std::move(*id);
  // Closed when the recovery ends (its agent is stopped by then).
  if (recovery) {
    auto ended = recovery->subscribe();
    while (co_await ended.changed()) {
    }
  }
  // An earlier turn's agent is never beside this one's.
  while (auto ending = agent_still_ending(use.conversation_id_)) {
    auto ended = ending->subscribe();
    while (co_await ended.changed()) {
    }
  }
  co_return use;
}

asio::awaitable<std::optional<CodexAppServerState::ThreadUse>> CodexAppServerState::use_thread_for_recovery(
    const std::string& conversation_id) {
  // Starts over after each wait, since by then a turn may have arrived, which refuses this
  // recovery, or another recovery may have claimed the thread first.
  for (;;) {
    bool refused = false;
    auto other = enter_thread(conversation_id, false, refused);
    if (refused) co_return std::nullopt;
    if (!other) {
      ThreadUse use;
      use.state_ = this;
      use.conversation_id_ = conversation_id;
      use.recovery_ = true;
      co_return use;
    }
    auto ended = other->subscribe();
    while (co_await ended.changed()) {
    }
  }
}

// ---- active requests ---------------------------------------------------------------

std::uint64_t CodexAppServerState::register_active_request(const std::optional<std::string>& conversation_id,
                                                           std::shared_ptr<CancelSignal> signal) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = next_request_id_++;
  active_[id] = ActiveRequest{trimmed_id(conversation_id), std::move(signal)};
  return id;
}

void CodexAppServerState::unregister_active_request(std::uint64_t id) {
  // Declared before the lock so it is destroyed after it: if this is the last reference, the
  // signal's destructor runs with the mutex free.
  std::shared_ptr<CancelSignal> dropped;
  std::lock_guard lock(mutex_);
  if (auto it = active_.find(id); it != active_.end()) {
    dropped = std::move(it->second.signal);
    active_.erase(it);
  }
}

void CodexAppServerState::send_cancel(const std::vector<std::shared_ptr<CancelSignal>>& signals) {
  for (const auto& signal : signals) {
    if (signal) signal->send(true);
  }
}

std::size_t CodexAppServerState::cancel_active_requests() {
  std::vector<std::shared_ptr<CancelSignal>> signals;
  {
    std::lock_guard lock(mutex_);
    // Copies the shared pointers, so a signal stays alive even if its request unregisters between
    // the unlock and the send.
    for (const auto& [_, request] : active_) signals.push_back(request.signal);
  }
  agent_log()->warn("[codex-diagnostic] cancel active requested turns={}", signals.size());
  send_cancel(signals);
  return signals.size();
}

CodexAppServerState::ConversationCancel CodexAppServerState::cancel_conversation(std::string_view conversation_id) {
  std::vector<std::shared_ptr<CancelSignal>> signals;
  ConversationCancel outcome;
  {
    std::lock_guard lock(mutex_);
    if (auto it = conversations_.find(std::string(conversation_id)); it != conversations_.end()) {
      outcome.had_requests = true;
      // Without an entry there is no ticket to tell, so no generation is created. The limit keeps
      // the number from wrapping to 0, which would hide the cancel from older tickets.
      if (it->second.generation < std::numeric_limits<std::uint64_t>::max()) ++it->second.generation;
    }
    for (const auto& [_, request] : active_) {
      if (request.conversation_id && *request.conversation_id == conversation_id) signals.push_back(request.signal);
    }
  }
  send_cancel(signals);
  outcome.signalled = signals.size();
  return outcome;
}

std::optional<std::uint32_t> CodexAppServerState::last_child() const {
  std::lock_guard lock(mutex_);
  return last_child_;
}

std::vector<std::uint32_t> CodexAppServerState::children_of(std::string_view conversation_id) const {
  std::lock_guard lock(mutex_);
  auto it = children_.find(std::string(conversation_id));
  return it == children_.end() ? std::vector<std::uint32_t>{} : it->second;
}

std::size_t CodexAppServerState::requests_in_flight(std::string_view conversation_id) const {
  std::lock_guard lock(mutex_);
  auto it = conversations_.find(std::string(conversation_id));
  return it == conversations_.end() ? 0 : it->second.in_flight;
}

std::size_t CodexAppServerState::active_request_count() const {
  std::lock_guard lock(mutex_);
  return active_.size();
}

}  // namespace mirevak::agent
