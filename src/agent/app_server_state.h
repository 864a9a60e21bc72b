#pragma once
// The agent client's record of what it is running, behind one lock: the
// Codex children by conversation, the requests in flight per conversation
// with the conversation's cancel generation (how a request still waiting at
// the gate learns its conversation was cancelled), and the active one-shot
// chats with the sending side of their cancel signals, and who uses each
// conversation's agent thread. Signals are always sent after the lock is
// released.
//
// The agent allows one writer per thread: a second app-server that resumes
// a thread while another holds it is refused ("already has an active
// writer"). A conversation's recovery and its turns therefore take turns:
// a turn waits for a recovery of its conversation to end, and a recovery
// is not started while a turn of it is waiting or running (the turn's own
// resume is the recovery).

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "agent/agent_types.h"
#include "base/async/watch.h"

namespace mirevak::agent {

class CodexAppServerState {
 public:
  // A request's claim on its conversation's count; releasing it answers
  // whether the conversation was cancelled since the claim was made.
  class ConversationTicket {
   public:
    ConversationTicket() = default;
    ConversationTicket(ConversationTicket&& other) noexcept;
    ConversationTicket& operator=(ConversationTicket&& other) noexcept;
    ConversationTicket(const ConversationTicket&) = delete;
    ConversationTicket& operator=(const ConversationTicket&) = delete;
    ~ConversationTicket();

    bool release();
    const std::optional<std::string>& conversation_id() const { return conversation_id_; }

   private:
    friend class CodexAppServerState;
    CodexAppServerState* state_ = nullptr;
    std::optional<std::string> conversation_id_;
    std::uint64_t generation_ = 0;
    bool armed_ = false;
  };

  // Removes its child's process id again when dropped.
  class ChildRegistration {
   public:
    ChildRegistration() = default;
    ChildRegistration(ChildRegistration&& other) noexcept;
    ChildRegistration& operator=(ChildRegistration&& other) noexcept;
    ChildRegistration(const ChildRegistration&) = delete;
    ChildRegistration& operator=(const ChildRegistration&) = delete;
    ~ChildRegistration();

   private:
    friend class CodexAppServerState;
    void drop();
    CodexAppServerState* state_ = nullptr;
    std::optional<std::string> conversation_id_;
    std::uint32_t pid_ = 0;
  };

  // A turn's or a recovery's use of a conversation's agent thread; ends when
  // dropped.
  class ThreadUse {
   public:
    ThreadUse() = default;
    ThreadUse(ThreadUse&& other) noexcept;
    ThreadUse& operator=(ThreadUse&& other) noexcept;
    ThreadUse(const ThreadUse&) = delete;
    ThreadUse& operator=(const ThreadUse&) = delete;
    ~ThreadUse();

    // The turn is over and its agent is being ended: a next turn of the
    // conversation waits until this use is dropped.
    void agent_ending();

   private:
    friend class CodexAppServerState;
    void drop();
    CodexAppServerState* state_ = nullptr;
    std::string conversation_id_;
    bool recovery_ = false;
    bool ending_ = false;
  };

  CodexAppServerState() = default;
  CodexAppServerState(const CodexAppServerState&) = delete;
  CodexAppServerState& operator=(const CodexAppServerState&) = delete;

  // Counts a request of the conversation (trimmed; blank: none).
  ConversationTicket count_conversation_request(const std::optional<std::string>& conversation_id);
  ChildRegistration register_child(std::uint32_t pid, const std::optional<std::string>& conversation_id);

  // A turn of the conversation (trimmed; blank: none) from now on; resumes
  // once no recovery of it runs and no agent of an earlier turn of it is
  // still being ended.
  asio::awaitable<ThreadUse> use_thread_for_turn(const std::optional<std::string>& conversation_id);
  // A recovery of the conversation, after any other recovery of it; none
  // while a turn of it is waiting or running.
  asio::awaitable<std::optional<ThreadUse>> use_thread_for_recovery(const std::string& conversation_id);

  // The one-shot chats; request numbers start at 1.
  std::uint64_t register_active_request(const std::optional<std::string>& conversation_id,
                                        std::shared_ptr<CancelSignal> signal);
  void unregister_active_request(std::uint64_t id);

  // Signals every active request; answers how many there were.
  std::size_t cancel_active_requests();
  // What cancelling a conversation reached: its active requests signalled,
  // and whether it had requests in flight (those still waiting at the gate
  // learn of it when they reach it).
  struct ConversationCancel {
    std::size_t signalled = 0;
    bool had_requests = false;
    bool cancelled_any() const { return signalled > 0 || had_requests; }
  };
  // Raises the conversation's cancel generation (when it has requests in
  // flight) and signals its active requests.
  ConversationCancel cancel_conversation(std::string_view conversation_id);

  std::optional<std::uint32_t> last_child() const;
  std::vector<std::uint32_t> children_of(std::string_view conversation_id) const;
  std::size_t requests_in_flight(std::string_view conversation_id) const;
  std::size_t active_request_count() const;

 private:
  struct ConversationRequests {
    std::uint64_t generation = 0;
    std::uint32_t in_flight = 0;
  };
  struct ThreadUsers {
    std::uint32_t turns = 0;
    // Closed when the running recovery ends.
    std::shared_ptr<base::Watch<bool>> recovery;
    // Turns whose agents are being ended, and a watch closed when the last
    // of them is.
    std::uint32_t ending = 0;
    std::shared_ptr<base::Watch<bool>> ended;
  };
  struct ActiveRequest {
    std::optional<std::string> conversation_id;
    std::shared_ptr<CancelSignal> signal;
  };

  bool release_ticket(ConversationTicket& ticket);
  // The running recovery's watch to wait for, or none after counting a turn
  // (turn) or starting a recovery (!turn).
  std::shared_ptr<base::Watch<bool>> enter_thread(const std::string& conversation_id, bool turn, bool& refused);
  void leave_thread(const std::string& conversation_id, bool recovery, bool ending);
  void mark_agent_ending(const std::string& conversation_id);
  // The watch to wait for while an earlier turn's agent is being ended.
  std::shared_ptr<base::Watch<bool>> agent_still_ending(const std::string& conversation_id);
  void unregister_child(const std::optional<std::string>& conversation_id, std::uint32_t pid);
  static void send_cancel(const std::vector<std::shared_ptr<CancelSignal>>& signals);

  mutable std::mutex mutex_;
  std::optional<std::uint32_t> last_child_;
  std::map<std::string, std::vector<std::uint32_t>> children_;
  std::map<std::string, ConversationRequests> conversations_;
  std::map<std::uint64_t, ActiveRequest> active_;
  std::map<std::string, ThreadUsers> thread_users_;
  std::uint64_t next_request_id_ = 1;
};

}  // namespace mirevak::agent
