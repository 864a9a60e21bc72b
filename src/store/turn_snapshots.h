#pragma once
// Checkpoints of a running agent turn: one row of conversation_turn_snapshots
// per task, holding the turn's projection as JSON text.
//
// Checkpoints of one turn are written by short tasks that may finish out of
// order, so a row is only ever replaced by a projection with an equal or
// higher snapshot_seq, and never by one of another conversation.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "store/connection.h"
#include "store/database.h"

namespace mirevak::store {

// No JSON form of its own; readers parse projection_json when they need it.
struct TurnSnapshotRecord {
  std::string task_id;
  std::string conversation_id;
  std::int64_t snapshot_seq = 0;
  std::string projection_json;
  std::string created_at;
  std::string updated_at;

  bool operator==(const TurnSnapshotRecord&) const = default;
};

inline constexpr std::string_view kSnapshotColumns =
    "task_id, conversation_id, snapshot_seq, projection_json, created_at, updated_at";

TurnSnapshotRecord map_turn_snapshot_row(Row& row);

// Blank ids, a negative sequence and a projection that is not JSON are
// refused; the projection's shape is not looked at.
Status validate_turn_snapshot(std::string_view task_id, std::string_view conversation_id, std::int64_t snapshot_seq,
                              std::string_view projection_json);

// Sets up a connection, before its transaction, for rewriting a snapshot.
// A projection of up to megabytes is written over the previous one, whose
// pages it frees. Zeroing freed pages (the system library's default) would
// write each of them to the log a second time, although they only hold an
// older copy of the text being written; and the old and new pages together
// outgrow the default page cache, which then spills pages to the log in the
// middle of the transaction.
Status prepare_snapshot_rewrite(Connection& connection);

// One statement on the caller's transaction. Answers the rows changed: 0
// when the stored snapshot is newer or belongs to another conversation.
Result<std::int64_t> upsert_turn_snapshot(Connection& connection, std::string_view task_id,
                                          std::string_view conversation_id, std::int64_t snapshot_seq,
                                          std::string_view projection_json, std::string_view timestamp);

// Writes one checkpoint of an existing task of that conversation. Answers
// the snapshot stored afterwards, which carries a higher sequence than the
// one given when a newer checkpoint arrived first.
Result<TurnSnapshotRecord> save_turn_snapshot(const Database& database, std::string_view task_id,
                                              std::string_view conversation_id, std::int64_t snapshot_seq,
                                              std::string_view projection_json);

Result<std::optional<TurnSnapshotRecord>> get_turn_snapshot(const Database& database, std::string_view task_id);

// The conversation's most recently written snapshot.
Result<std::optional<TurnSnapshotRecord>> get_latest_turn_snapshot(const Database& database,
                                                                   std::string_view conversation_id);

// On the caller's connection or transaction; the id is used as given.
Result<std::optional<TurnSnapshotRecord>> fetch_turn_snapshot(Connection& connection, std::string_view task_id);

}  // namespace mirevak::store
