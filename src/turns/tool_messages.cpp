/*
 * Turns agent events about tool calls, commands, automatic reviews and approvals into projection
 * messages. Each apply function reads loosely shaped JSON through the text helpers, settles on a
 * label, builds a payload and hands both to upsert_projection_message under a derived id. What
 * must survive between events lives in the projection's reducerState: the collected command output
 * and the open approval requests. A resolution reuses the message id its request stored there, so
 * the request has to be applied first; otherwise the resolution works from its own few fields.
 */
#include "turns/tool_messages.h"

#include <fmt/format.h>

#include "base/text.h"
#include "turns/projection_messages.h"
#include "turns/projection_text.h"

namespace mirevak::turns {

namespace {

// What the two item handlers take from an event besides the type-specific fields. The item id
// comes from the item itself, the thread and turn ids from the params around it.
struct ItemContext {
  std::string itemId;
  std::string threadId;
  std::string turnId;
  std::string createdAt;
  bool completed = false;
};

// Only the exact method "item/completed" sets `completed`; any other method is treated as a start.
ItemContext item_context(const TurnEvent& event, const Json& item) {
  return ItemContext{text_member(item, "id"), text_member(event.message.params, "threadId"),
                     text_member(event.message.params, "turnId"), event_created_at(event),
                     event.message.method == "item/completed"};
}

// The bare subject of a web search, without a verb; web_search_label adds that. An action with
// pattern "foo" and type "findInPage" reads "foo in <url>". Types other than the two page actions
// are treated as a search.
std::string web_search_text(const Json& item) {
  const Json* action = object_member(item, "action");
  // Stands in for a missing action so the reads below need no null check. It is a named local
  // because `a` may refer to it until the function returns.
  const Json empty = Json::object();
  const Json& a = action ? *action : empty;
  const auto type = text_member(a, "type");
  if (type == "openPage") return text_member(a, "url");
  if (type == "findInPage") return join_non_empty({text_member(a, "pattern"), text_member(a, "url")}, " in ");
  std::string queries;
  if (const Json* list = member(a, "queries"); list && list->is_array()) {
    for (const auto& q : *list) {
      // Entries that are not strings are passed over, so the get below runs on strings only and
      // one odd entry does not lose the others.
      if (!q.is_string()) continue;
      if (!queries.empty()) queries += ", ";
      queries += q.get<std::string>();
    }
  }
  // A single query wins over the list. With no query on the action or the item, queries ["a", "b"]
  // give "a, b".
  return first_non_empty({text_member(a, "query"), text_member(item, "query"), queries});
}

// The line counts are kept beside the finished label so that summarize_file_changes can add them
// up over several files.
struct FileChangeEntry {
  std::string label;
  DiffSummary diff;
};

// Describes one changed file, or gives nothing when the change is not an object or has no path,
// since no label could name it. Path "a.cc" with kind "add" gives "add a.cc" followed by the line
// counts.
std::optional<FileChangeEntry> describe_file_change(const Json& change) {
  if (!change.is_object()) return std::nullopt;
  const auto path = text_member(change, "path");
  if (path.empty()) return std::nullopt;
  std::string kindType, movePath;
  // Without a kind object both strings stay empty and the label falls through to the neutral
  // "change".
  if (const Json* kind = object_member(change, "kind")) {
    kindType = text_member(*kind, "type");
    movePath = text_member(*kind, "movePath");
  }
  FileChangeEntry entry{{}, summarize_diff(text_member(change, "diff"))};
  const auto stat = format_diff_stat(entry.diff.addedLines, entry.diff.deletedLines);
  // A move is an update that also has a movePath; on an add or a delete the movePath is ignored.
  if (kindType == "update" && !movePath.empty())
    entry.label = fmt::format("move {} -> {}{}", path, movePath, stat);
  else if (kindType == "add" || kindType == "update" || kindType == "delete")
    entry.label = fmt::format("{} {}{}", kindType, path, stat);
  else
    entry.label = fmt::format("change {}{}", path, stat);
  return entry;
}

// A missing or non-array "changes" gives an empty list, which lets callers run this on items of
// other types. Changes that cannot be described are dropped, so the size may be below the length
// of the array.
std::vector<FileChangeEntry> read_file_changes(const Json& item) {
  std::vector<FileChangeEntry> entries;
  const Json* changes = member(item, "changes");
  if (!changes || !changes->is_array()) return entries;
  for (const auto& change : *changes)
    if (auto entry = describe_file_change(change)) entries.push_back(std::move(*entry));
  return entries;
}

// The member as text when it exists and is not null, else empty.
std::string value_text(const Json& item, std::string_view key) {
  const Json* m = member(item, key);
  return m && !m->is_null() ? json_value_to_text(*m) : std::string();
}

}  // namespace

// Puts "find", "open" or "search" before the subject. It stays empty when there is no subject, so
// that callers can fall back to the type name or the status instead of showing a lone verb.
std::string web_search_label(const Json& item) {
  const auto t = web_search_text(item);
  if (t.empty()) return {};
  std::string type;
  if (const Json* action = object_member(item, "action")) type = text_member(*action, "type");
  if (type == "findInPage") return "find " + t;
  if (type == "openPage") return "open " + t;
  return "search " + t;
}

// One change is shown by its own label, several by their number and summed line counts. Two files
// with 3 added and 1 deleted, and 2 added and 0 deleted, give "2 file changes" with the stat for 5
// and 1.
std::string summarize_file_changes(const Json& item) {
  const auto entries = read_file_changes(item);
  if (entries.empty()) return {};
  if (entries.size() == 1) return entries.front().label;
  std::uint64_t added = 0, deleted = 0;
  for (const auto& e : entries) {
    added += e.diff.addedLines;
    deleted += e.diff.deletedLines;
  }
  return fmt::format("{} file changes{}", entries.size(), format_diff_stat(added, deleted));
}

// Works in three steps: label and input summary by type, then the outcome summary, then the
// artifacts. The label doubles as the message content and the payload's "name".
void apply_tool_item(records::TurnProjection& projection, const TurnEvent& event, const Json& item,
                     const std::string& type) {
  const auto ctx = item_context(event, item);
  const auto status = text_member(item, "status");
  std::string label, input_summary, summary;
  if (type == "webSearch") {
    label = first_non_empty({web_search_label(item), "webSearch"});
    // The item's own query is preferred here; the derived subject covers page actions and query
    // lists. The label carries the verb, this text does not.
    input_summary = first_non_empty({text_member(item, "query"), web_search_text(item)});
  } else if (type == "imageView") {
    label = first_non_empty({text_member(item, "path"), "imageView"});
    input_summary = text_member(item, "path");
  } else if (type == "fileChange") {
    label = first_non_empty({summarize_file_changes(item), "fileChange"});
    input_summary = summarize_file_changes(item);
  } else if (type == "mcpToolCall") {
    // Server "fs" and tool "read" give "fs.read". The input summary for this type is filled from
    // the arguments further down.
    label = join_non_empty({text_member(item, "server"), text_member(item, "tool")}, ".");
  } else if (type == "dynamicToolCall") {
    label = join_non_empty({text_member(item, "namespace"), text_member(item, "tool")}, ".");
  } else if (type == "imageGeneration") {
    label = first_non_empty({text_member(item, "revisedPrompt"), text_member(item, "savedPath"), "imageGeneration"});
    input_summary = text_member(item, "revisedPrompt");
  } else if (type == "collabAgentToolCall") {
    label = first_non_empty({text_member(item, "tool"), "collabAgent"});
  } else {
    // Types without a branch of their own end with the type name, so a new kind of tool still gets
    // a label when it carries neither "tool" nor "name".
    label = first_non_empty({text_member(item, "tool"), text_member(item, "name"), type});
  }
  // The four types named here have set their input summary above and must not have it overwritten;
  // the others show their arguments, or nothing when those are absent or null.
  if (type != "webSearch" && type != "imageView" && type != "fileChange" && type != "imageGeneration")
    input_summary = value_text(item, "arguments");

  // The order of these branches is the precedence of the summary. An error object comes first, so
  // a failed call shows its error even if it also carries a result.
  if (const Json* error = object_member(item, "error")) {
    summary = json::dump_compact(*error);
  } else if (type == "webSearch") {
    summary = first_non_empty({web_search_label(item), status});
  } else if (type == "imageGeneration") {
    summary = first_non_empty({text_member(item, "result"), status});
  } else if (type == "fileChange") {
    // The type-specific branches stand before the generic result and end in the status, so a file
    // change without readable entries still says how it went.
    summary = first_non_empty({summarize_file_changes(item), status});
  } else if (const Json* result = member(item, "result"); result && !result->is_null()) {
    summary = json_value_to_text(*result);
  } else if (const Json* content = member(item, "contentItems"); content && content->is_array() && !content->empty()) {
    for (std::size_t i = 0; i < content->size(); ++i) {
      // Separates the items by line breaks without leaving one at the start.
      if (i) summary += "\n";
      summary += json_value_to_text((*content)[i]);
    }
  } else {
    summary = status;
  }

  // File changes list one label per file. Without such entries the single path of the item is
  // used, savedPath before path, and without a path the array stays empty.
  Json artifacts = Json::array();
  for (const auto& entry : read_file_changes(item)) artifacts.push_back(entry.label);
  if (artifacts.empty()) {
    const auto path = first_non_empty({text_member(item, "savedPath"), text_member(item, "path")});
    if (!path.empty()) artifacts.push_back(path);
  }

  ProjectionMessageInput input;
  input.eventType = ctx.completed ? "item.tool.completed" : "item.tool.started";
  // The event type is part of the id request, so the start and the completion of a tool item ask
  // under different kinds. Commands, below, use one fixed kind for both.
  input.id = projection_message_id_or_local(projection, input.eventType, ctx.itemId);
  input.role = "tool";
  input.content = label;
  input.payload = Json::object({{"name", label},
                                {"toolCallId", ctx.itemId},
                                {"status", status},
                                {"inputSummary", input_summary},
                                {"summary", summary},
                                {"artifacts", std::move(artifacts)},
                                {"codexItemType", type}});
  input.createdAt = ctx.createdAt;
  input.threadId = ctx.threadId;
  input.turnId = ctx.turnId;
  input.itemId = ctx.itemId;
  upsert_projection_message(projection, input);
}

// Publishes the state of a command when it starts and when it completes. The live output goes into
// a separate message through apply_command_output.
void apply_command_execution(records::TurnProjection& projection, const TurnEvent& event, const Json& item) {
  const auto ctx = item_context(event, item);
  // The closing literal guarantees a label even when both the command and the item id are missing.
  const auto label = first_non_empty({text_member(item, "command"), ctx.itemId, "command"});
  const auto output = text_member(item, "aggregatedOutput");
  Json payload = Json::object({{"command", label},
                               {"name", label},
                               {"cwd", text_member(item, "cwd")},
                               {"status", text_member(item, "status")}});
  // Exit code and duration are copied only when they are numbers, so for a command without them
  // the keys are left out instead of being null.
  if (const Json* code = member(item, "exitCode"); code && code->is_number()) payload["exitCode"] = *code;
  if (const Json* ms = member(item, "durationMs"); ms && ms->is_number()) payload["durationMs"] = *ms;
  // Trimming comes before the cut, so trailing blank lines do not use up the 240 units. The end of
  // the output is kept, not its beginning.
  if (!output.empty()) payload["summary"] = tail_utf16_units(base::trim_unicode(output), 240);
  payload["codexItemType"] = "commandExecution";

  ProjectionMessageInput input;
  input.eventType = ctx.completed ? "item.command.completed" : "item.command.started";
  // The kind is the same for start and completion, so with the same item id both events ask for
  // the same message.
  input.id = projection_message_id_or_local(projection, "command", ctx.itemId);
  input.role = "tool";
  input.content = label;
  input.payload = std::move(payload);
  input.createdAt = ctx.createdAt;
  input.threadId = ctx.threadId;
  input.turnId = ctx.turnId;
  input.itemId = ctx.itemId;
  upsert_projection_message(projection, input);
}

// Adds one piece of streamed output to the item's buffer and publishes the whole kept text again,
// so the message content is replaced by a fuller one rather than by the piece alone.
void apply_command_output(records::TurnProjection& projection, const TurnEvent& event) {
  const auto itemId = text_member(event.message.params, "itemId");
  const auto delta = text_member(event.message.params, "delta");
  // The item id is the key of both buffer and message, and an empty piece would change nothing.
  if (itemId.empty() || delta.empty()) return;
  // The first piece of an item creates an empty buffer here. The prefix keeps these keys apart
  // from others in the same map.
  auto& buffer = projection.reducerState.textBuffers["command-output:" + itemId];
  // Bounds the stored text, not only the shown one. With 1190 plain ASCII characters held, a piece
  // of 30 pushes out the first 20.
  buffer = tail_utf16_units(buffer + delta, 1200);
  const std::string text = buffer;
  ProjectionMessageInput input;
  input.id = projection_message_id(projection, "command-output", itemId);
  input.role = "tool";
  input.content = text;
  input.eventType = "item.command.output";
  input.payload = Json::object({{"codexItemType", "commandExecution"}, {"text", text}});
  input.createdAt = event_created_at(event);
  input.threadId = text_member(event.message.params, "threadId");
  input.turnId = text_member(event.message.params, "turnId");
  input.itemId = itemId;
  upsert_projection_message(projection, input);
}

// Publishes an automatic review as a system message. Its content joins status and action:
// "approved" and "ls" give "approved · ls".
void apply_auto_approval_review(records::TurnProjection& projection, const TurnEvent& event) {
  const Json& p = event.message.params;
  const auto reviewId = text_member(p, "reviewId");
  const auto targetItemId = text_member(p, "targetItemId");
  std::string reviewStatus;
  if (const Json* review = object_member(p, "review")) reviewStatus = text_member(*review, "status");
  const auto decisionSource = text_member(p, "decisionSource");
  std::string actionText;
  // An action with neither command nor type is shown as compact JSON, so its details are not lost.
  if (const Json* action = object_member(p, "action"))
    actionText =
        first_non_empty({text_member(*action, "command"), text_member(*action, "type"), json::dump_compact(*action)});
  const auto summary = join_non_empty({reviewStatus, actionText}, " \u00b7 ");
  const std::string eventType = event.message.method == "item/autoApprovalReview/completed"
                                    ? "item.autoApprovalReview.completed"
                                    : "item.autoApprovalReview.started";
  ProjectionMessageInput input;
  // The review's own id is preferred; the target item's id only stands in when that is missing.
  input.id = projection_message_id_or_local(projection, eventType, first_non_empty({reviewId, targetItemId}));
  input.role = "system";
  input.content = first_non_empty({summary, eventType});
  input.eventType = eventType;
  input.payload = Json::object({{"codexReviewId", reviewId},
                                {"status", reviewStatus},
                                {"action", actionText},
                                {"decisionSource", decisionSource}});
  input.createdAt = event_created_at(event);
  input.threadId = text_member(p, "threadId");
  input.turnId = text_member(p, "turnId");
  // Links the message to the item under review, not to the review.
  input.itemId = targetItemId;
  upsert_projection_message(projection, input);
}

// Sorts an approval method by parts of its name, so "item/fileChange/requestApproval" gives
// "file". The tests run in order and the first match wins; anything unknown gives "approval", so
// the result is never empty.
std::string approval_category(std::string_view method) {
  if (method.find("commandExecution") != std::string_view::npos || method == "execCommandApproval") return "command";
  if (method.find("fileChange") != std::string_view::npos || method == "applyPatchApproval") return "file";
  if (method.find("permissions") != std::string_view::npos) return "permissions";
  return "approval";
}

void apply_approval_request(records::TurnProjection& projection, const TurnEvent& event) {
  const Json& p = event.message.params;
  const auto requestText = json_id_text(&event.message.requestId);
  // The request id is the key under which the resolution finds this request again; without it
  // nothing is recorded.
  if (requestText.empty()) return;
  const auto itemId = text_member(p, "itemId");
  // Never empty, because requestText was checked above.
  const auto approvalKey = first_non_empty({text_member(p, "approvalId"), itemId, requestText});
  const auto category = approval_category(event.message.method);
  // Ends in the category, so there is always an action to show.
  const auto action =
      first_non_empty({text_member(p, "command"), text_member(p, "grantRoot"), text_member(p, "cwd"), category});
  const auto reason = text_member(p, "reason");
  const auto threadId = text_member(p, "threadId");
  const auto turnId = text_member(p, "turnId");
  const auto id = projection_message_id(projection, "approval", approvalKey);
  // Remembers what the resolution needs, the message id above all. A second request with the same
  // id replaces the entry.
  projection.reducerState.approvalRequests[requestText] =
      records::ApprovalRequestState{id, approvalKey, event.message.method, itemId, threadId, turnId, action, reason};

  ProjectionMessageInput input;
  input.id = id;
  input.role = "system";
  input.content = first_non_empty({action, reason, event.message.method});
  input.eventType = "approval.requested";
  input.payload = Json::object({{"approvalId", approvalKey},
                                {"category", category},
                                {"action", action},
                                {"reason", reason},
                                {"requestMethod", event.message.method},
                                {"autoResolved", false}});
  input.createdAt = event_created_at(event);
  input.threadId = threadId;
  input.turnId = turnId;
  input.itemId = itemId;
  input.requestId = requestText;
  upsert_projection_message(projection, input);
}

// Closes an approval. Details of the remembered request win over the event's own fields, which
// serve as substitutes when the request is unknown or left a field empty.
void apply_approval_resolution(records::TurnProjection& projection, const TurnEvent& event) {
  const Json& p = event.message.params;
  // Read from the params here, while the request's id came from the message itself. Both pass
  // through json_id_text, which gives the two keys one text form.
  const auto requestText = json_id_text(member(p, "requestId"));
  const auto requestMethod = text_member(p, "requestMethod");
  const auto responseKind = text_member(p, "responseKind");
  const auto& requests = projection.reducerState.approvalRequests;
  auto found = requests.find(requestText);
  // Points into the map, so the entry must stay in place until the end of this function. It is not
  // removed here, and a repeated resolution finds it again.
  const records::ApprovalRequestState* existing = found == requests.end() ? nullptr : &found->second;

  std::string approvalKey = existing && !existing->approvalId.empty()
                                ? existing->approvalId
                                : first_non_empty({requestText, requestMethod, "codex-approval"});
  // Reusing the stored id aims the resolution at the request's own message instead of a second
  // one.
  std::string id = existing ? existing->id : projection_message_id(projection, "approval", approvalKey);
  std::string action = existing && !existing->action.empty() ? existing->action : requestMethod;
  std::string shownMethod = existing && !existing->requestMethod.empty() ? existing->requestMethod : requestMethod;
  std::string reason = existing && !existing->reason.empty() ? existing->reason : responseKind;

  ProjectionMessageInput input;
  input.id = id;
  input.role = "system";
  input.content = first_non_empty({action, requestMethod, "approval"});
  input.eventType = "approval.resolved";
  // The two flags are constants and do not follow the response; how the request was answered is in
  // "responseKind".
  input.payload = Json::object({{"approvalId", approvalKey},
                                {"approved", false},
                                {"autoResolved", true},
                                {"requestMethod", shownMethod},
                                {"responseKind", responseKind},
                                {"reason", reason},
                                {"action", action}});
  input.createdAt = event_created_at(event);
  // Thread, turn and item are known only from the remembered request; for an unknown one they keep
  // their defaults.
  if (existing) {
    input.threadId = existing->threadId;
    input.turnId = existing->turnId;
    input.itemId = existing->itemId;
  }
  input.requestId = requestText;
  upsert_projection_message(projection, input);
}

}  // namespace mirevak::turns
