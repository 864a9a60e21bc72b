#pragma once
// A conversation's binding to one agent thread, kept in its row of the
// store: whether the stored thread may be resumed, whether a new thread
// needs a recovery transcript, and the marks left after large or failed
// turns ("expired", "error").

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace mirevak::agent {

// A turn whose largest last input token count reached this is a large turn.
inline constexpr std::uint64_t kLargeTurnTokens = 50000;

struct ThreadBinding {
  std::optional<std::string> resumable_thread_id;
  bool needs_recovery = false;
  // The model choice the stored thread was started with (its metadata).
  std::optional<std::string> model_json;
};

// No conversation: nothing to resume, no recovery. The stored thread is
// resumable when its status is "active" and the model matches.
Result<ThreadBinding> load_codex_thread_binding(const std::filesystem::path& config_dir,
                                                const std::optional<std::string>& conversation_id,
                                                const std::optional<std::string>& model_json);

// The stored thread without an expected one; with one, the stored thread
// only when both are the same.
std::optional<std::string> pick_resume_thread(const std::optional<std::string>& expected,
                                              const std::optional<std::string>& stored);

Status update_codex_thread_binding(const std::filesystem::path& config_dir, std::string_view conversation_id,
                                   std::string_view thread_id, std::string_view status,
                                   const std::optional<std::string>& cwd, const std::optional<std::string>& model_json,
                                   const std::optional<std::string>& recovery_error);

struct TurnEnd {
  std::optional<std::string> conversation_id;
  std::string thread_id;
  std::string cwd;
  std::optional<std::string> model_json;
  std::optional<std::uint64_t> max_input_tokens;
};

// Gives the thread up; problems are only logged.
void expire_codex_thread(const std::filesystem::path& config_dir, const TurnEnd& turn,
                         const std::optional<std::string>& error);
// How a turn that had a thread ended without its answer.
enum class TurnFailure { Failed, Cancelled };

// Expires after a large turn or a too-large payload; else keeps the thread
// of a cancelled turn and marks the binding "error" for a failed one.
void handle_codex_turn_failure(const std::filesystem::path& config_dir, const TurnEnd& turn, std::string_view error,
                               TurnFailure how = TurnFailure::Failed);

}  // namespace mirevak::agent
