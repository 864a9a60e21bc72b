/*
 * Reads and writes the link between a conversation and its agent thread in the conversation's
 * database row. load_codex_thread_binding turns the stored status, thread id and model into a
 * decision to resume, recover or start plainly. After a turn, handle_codex_turn_failure and
 * expire_codex_thread write a status other than "active" through update_codex_thread_binding, and
 * that is what makes the next load refuse the thread and ask for recovery. No state is kept here
 * between calls; the row carries it.
 */
#include "agent/thread_binding.h"

#include "agent/codex_channel.h"
#include "agent/error_texts.h"
#include "agent/log.h"
#include "base/json.h"
#include "base/text.h"
#include "store/conversations.h"
#include "store/database.h"
#include "store/store_refusals.h"

namespace mirevak::agent {

namespace {

// Compares parsed values when both sides are JSON, so a difference in spacing alone does not block
// a resume. If either side does not parse, the texts must be identical.
bool models_match(std::string_view requested, std::string_view stored) {
  auto a = json::parse(requested);
  auto b = json::parse(stored);
  if (a && b) return json::deep_equal(*a, *b);
  return requested == stored;
}

// An unknown count is not large. 50000 itself is large, 49999 is not.
bool large_turn(const TurnEnd& turn) { return turn.max_input_tokens && *turn.max_input_tokens >= kLargeTurnTokens; }

}  // namespace

Result<ThreadBinding> load_codex_thread_binding(const std::filesystem::path& config_dir,
                                                const std::optional<std::string>& conversation_id,
                                                const std::optional<std::string>& model_json) {
  if (!conversation_id) return ThreadBinding{};
  auto database = store::database_at_default_path(config_dir);
  if (!database) return fail(AppError::message(database.error().display()));
  auto row = store::get_conversation(*database, *conversation_id);
  if (!row) return fail(AppError::message(row.error().display()));
  // The lookup worked but found no row: a conversation id that is given must exist, unlike an
  // absent id, which yields an empty binding above.
  if (!*row) return fail(AppError::message(std::string(store::kConversationMissingText)));
  const auto& conversation = **row;
  const std::string status(base::trim_unicode(conversation.codexStatus));
  const std::string thread(conversation.codexThreadId ? base::trim_unicode(*conversation.codexThreadId) : "");
  const bool active = base::equals_ignore_ascii_case(status, "active");

  ThreadBinding binding;
  // An absent or blank requested model sets no condition. An absent stored model is compared as an
  // empty text.
  const bool model_ok =
      !model_json || base::is_blank(*model_json) || models_match(*model_json, conversation.codexModelJson.value_or(""));
  if (active && !thread.empty() && model_ok) binding.resumable_thread_id = thread;
  // The model plays no part here. Thread "t1" with status "expired" gives no resumable id and
  // needs recovery; "t1" with " Active " and another model gives neither.
  binding.needs_recovery = !thread.empty() && !active;
  binding.model_json = conversation.codexModelJson;
  return binding;
}

std::optional<std::string> pick_resume_thread(const std::optional<std::string>& expected,
                                              const std::optional<std::string>& stored) {
  if (!expected) return stored;
  // Expected "t1" with stored "t2", or with nothing stored, gives none, so a thread other than the
  // expected one is not resumed.
  if (stored && *stored == *expected) return stored;
  return std::nullopt;
}

Status update_codex_thread_binding(const std::filesystem::path& config_dir, std::string_view conversation_id,
                                   std::string_view thread_id, std::string_view status,
                                   const std::optional<std::string>& cwd, const std::optional<std::string>& model_json,
                                   const std::optional<std::string>& recovery_error) {
  auto database = store::database_at_default_path(config_dir);
  if (!database) return fail(AppError::message(database.error().display()));
  auto bound = store::bind_codex_thread(*database, conversation_id, thread_id, status, cwd, model_json, recovery_error);
  if (!bound) return fail(AppError::message(bound.error().display()));
  return {};
}

// With no error and 62000 tokens the stored reason reads "Codex thread expired after large turn
// (last_input_tokens=62000)". It is logged before the store is touched, so it survives a failed
// write.
void expire_codex_thread(const std::filesystem::path& config_dir, const TurnEnd& turn,
                         const std::optional<std::string>& error) {
  if (!turn.conversation_id) return;
  const std::string tokens =
      "last_input_tokens=" + (turn.max_input_tokens ? std::to_string(*turn.max_input_tokens) : "unknown");
  const std::string reason = error ? "Codex thread expired after recoverable failure (" + tokens + "): " + *error
                                   : "Codex thread expired after large turn (" + tokens + ")";
  agent_log()->warn("[codex-chat-once] conversation_id={} thread_id={} cwd={} status=expired {}", *turn.conversation_id,
                    turn.thread_id, turn.cwd, reason);
  auto updated = update_codex_thread_binding(config_dir, *turn.conversation_id, turn.thread_id, "expired", turn.cwd,
                                             turn.model_json, reason);
  if (!updated) agent_log()->warn("Failed to mark Codex thread binding as expired: {}", updated.error().display());
}

void handle_codex_turn_failure(const std::filesystem::path& config_dir, const TurnEnd& turn, std::string_view error,
                               TurnFailure how) {
  // Tested before the cancelled case, so size wins: a turn cancelled at 50000 tokens or more still
  // expires its thread.
  if (large_turn(turn) || is_payload_too_large(error)) {
    expire_codex_thread(config_dir, turn, std::string(error));
    return;
  }
  // Without a conversation there is no row to mark, and the failure is not logged here either.
  if (!turn.conversation_id) return;
  // A turn the user stopped did not fail its thread: the agent keeps it and
  // the next turn resumes it, instead of starting over without the context.
  if (how == TurnFailure::Cancelled) {
    agent_log()->info("[codex-chat-once] conversation_id={} thread_id={} cwd={} cancelled; thread binding kept",
                      *turn.conversation_id, turn.thread_id, turn.cwd);
    return;
  }
  agent_log()->error("[codex-chat-once] conversation_id={} thread_id={} cwd={} error={}", *turn.conversation_id,
                     turn.thread_id, turn.cwd, error);
  // "error" is not "active", so the next load offers no thread to resume and, as long as the
  // thread id is not blank, asks for recovery.
  auto updated = update_codex_thread_binding(config_dir, *turn.conversation_id, turn.thread_id, "error", turn.cwd,
                                             turn.model_json, std::string(error));
  if (!updated) agent_log()->warn("Failed to mark Codex thread binding as error: {}", updated.error().display());
}

}  // namespace mirevak::agent
