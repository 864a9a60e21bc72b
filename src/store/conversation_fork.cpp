#include "store/conversation_fork.h"

#include <string>
#include <vector>

#include "store/conversations.h"
#include "store/messages.h"
#include "store/operation_checks.h"
#include "store/operation_start.h"
#include "store/record_id.h"
#include "store/store_refusals.h"
#include "store/timestamp.h"

namespace mirevak::store {

namespace {

constexpr std::string_view kForkSuffix = " (fork)";

// Messages that share a creation time are ordered by id as text, and an id
// whose counter gained a digit ("-10") sorts before the one made just before
// it ("-9") when the clock has not moved in between. Each copy's id must sort
// after the previous copy's, or the fork would show those messages in
// another order than the source. When the clock's id does not (the counter
// gained a digit, or the clock stands before the previous copy's time), the
// copy takes the time one nanosecond after the previous copy's: the same
// number of digits, so it sorts after it, and the counter keeps it unique.
std::string next_message_id(const std::string& previous, const base::Clock& clock) {
  std::string id = new_record_id("message", clock);
  if (id > previous) return id;
  const auto time_start = previous.find('-') + 1;
  const std::string time = previous.substr(time_start, previous.rfind('-') - time_start);
  const base::FakeClock just_after(base::from_unix_nanos(std::stoll(time) + 1));
  return new_record_id("message", just_after);
}

Status copy_messages(Connection& connection, const std::vector<records::ProjectionMessage>& messages,
                     const std::string& fork_id, const base::Clock& clock) {
  auto insert =
      MV_TRY(connection.prepare("INSERT INTO messages (id, conversation_id, role, content, metadata_json, created_at)"
                                " VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
  std::string previous;
  for (const auto& message : messages) {
    previous = next_message_id(previous, clock);
    if (auto bound =
            insert.bind_all(previous, fork_id, message.role, message.content, message.metadataJson, message.createdAt);
        !bound)
      return bound;
    MV_TRY(insert.run());
    MV_TRY(insert.reset());
  }
  return {};
}

}  // namespace

Result<ConversationRecord> fork_conversation(const Database& database, std::string_view conversation_id,
                                             const base::Clock& clock) {
  auto opened = MV_TRY(open_for_id(database, required_conversation_id(conversation_id)));
  auto& [connection, id] = opened;

  // The source and its messages are read inside the write transaction, so
  // the copy is the conversation as it stood at one moment.
  auto locked = MV_TRY(begin_with_conversation(connection, id));
  const ConversationRecord& source = locked.row;
  auto messages = MV_TRY(fetch_conversation_messages(connection, id));

  std::string now = now_timestamp(clock);
  std::string fork_id = new_record_id("conversation", clock);
  MV_TRY(connection.execute(
      "INSERT INTO conversations (id, project_id, title, created_at, updated_at, last_message_at, pinned, archived,"
      " workflow_skill_path) VALUES (?1, ?2, ?3, ?4, ?4, ?5, 0, 0, ?6)",
      fork_id, source.projectId, source.title + std::string(kForkSuffix), now, source.lastMessageAt,
      source.workflowSkillPath));
  MV_TRY(copy_messages(connection, messages, fork_id, clock));
  MV_TRY(locked.tx.commit());

  return read_back(fetch_conversation(connection, fork_id), kForkReadBackText);
}

}  // namespace mirevak::store
