#pragma once
// The projected state of one supervised agent turn and the reducer state it
// carries. Written (compact, every key, none as null) into turn snapshots,
// event payloads and command answers; read back when a stored snapshot is
// restored or an unfinished turn is recovered.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/chat_message.h"
#include "records/record.h"

namespace mirevak::records {

// The assistant text being streamed.
struct CodexAssistantStreamState {
  std::vector<std::string> completedTexts;
  std::string activeDelta;
  std::string text;  // the completed texts and the active delta joined

  bool operator==(const CodexAssistantStreamState&) const = default;
};

// One approval request the agent raised during the turn.
struct ApprovalRequestState {
  std::string id;  // the transcript message that shows the request
  std::string approvalId;
  std::string requestMethod;
  std::string itemId;
  std::string threadId;
  std::string turnId;
  std::string action;
  std::string reason;

  bool operator==(const ApprovalRequestState&) const = default;
};

// The reducer's working state. The maps are ordered by the bytes of their
// keys, which is also the order they are written in.
struct CodexTurnReducerState {
  std::string taskId;
  std::string conversationId;
  std::string assistantMessageId;
  CodexAssistantStreamState assistantStreamState;
  std::vector<ProjectionMessage> transcriptItems;
  std::vector<std::string> persistableOrder;
  std::map<std::string, std::string> textBuffers;
  std::map<std::string, ApprovalRequestState> approvalRequests;  // keyed by the request id as text
  std::uint64_t localProjectionSeq = 0;
  std::uint32_t codexRetryAttempt = 0;

  bool operator==(const CodexTurnReducerState&) const = default;
};

struct TurnProjection {
  std::string taskId;
  std::string conversationId;
  std::string status;  // any text is read; see new_turn_projection for the first one
  std::uint64_t eventSeq = 0;
  std::optional<std::string> threadId;
  std::optional<std::string> turnId;
  std::string assistantText;                       // mirrors reducerState.assistantStreamState.text
  std::vector<ProjectionMessage> transcriptItems;  // mirrors reducerState.transcriptItems
  CodexTurnReducerState reducerState;
  std::optional<std::string> errorMessage;
  std::int64_t updatedAt = 0;  // Unix milliseconds of the last applied event

  bool operator==(const TurnProjection&) const = default;
};

// The projection of a turn before any event: status "running", sequence and
// time 0, no agent ids, empty texts and lists, and the live assistant
// message id "codex-assistant-live-<taskId>".
TurnProjection new_turn_projection(const std::string& taskId, const std::string& conversationId);

template <>
struct RecordInfo<CodexAssistantStreamState> {
  static constexpr std::string_view name = "CodexAssistantStreamState";
  static constexpr auto fields = std::tuple{
      required("completedTexts", &CodexAssistantStreamState::completedTexts),
      required("activeDelta", &CodexAssistantStreamState::activeDelta),
      required("text", &CodexAssistantStreamState::text),
  };
};

template <>
struct RecordInfo<ApprovalRequestState> {
  static constexpr std::string_view name = "ApprovalRequestState";
  static constexpr auto fields = std::tuple{
      required("id", &ApprovalRequestState::id),
      required("approvalId", &ApprovalRequestState::approvalId),
      required("requestMethod", &ApprovalRequestState::requestMethod),
      required("itemId", &ApprovalRequestState::itemId),
      required("threadId", &ApprovalRequestState::threadId),
      required("turnId", &ApprovalRequestState::turnId),
      required("action", &ApprovalRequestState::action),
      required("reason", &ApprovalRequestState::reason),
  };
};

template <>
struct RecordInfo<CodexTurnReducerState> {
  static constexpr std::string_view name = "CodexTurnReducerState";
  static constexpr auto fields = std::tuple{
      required("taskId", &CodexTurnReducerState::taskId),
      required("conversationId", &CodexTurnReducerState::conversationId),
      required("assistantMessageId", &CodexTurnReducerState::assistantMessageId),
      required("assistantStreamState", &CodexTurnReducerState::assistantStreamState),
      required("transcriptItems", &CodexTurnReducerState::transcriptItems),
      required("persistableOrder", &CodexTurnReducerState::persistableOrder),
      required("textBuffers", &CodexTurnReducerState::textBuffers),
      required("approvalRequests", &CodexTurnReducerState::approvalRequests),
      required("localProjectionSeq", &CodexTurnReducerState::localProjectionSeq),
      required("codexRetryAttempt", &CodexTurnReducerState::codexRetryAttempt),
  };
};

template <>
struct RecordInfo<TurnProjection> {
  static constexpr std::string_view name = "TurnProjection";
  static constexpr auto fields = std::tuple{
      required("taskId", &TurnProjection::taskId),
      required("conversationId", &TurnProjection::conversationId),
      required("status", &TurnProjection::status),
      required("eventSeq", &TurnProjection::eventSeq),
      optional("threadId", &TurnProjection::threadId),
      optional("turnId", &TurnProjection::turnId),
      required("assistantText", &TurnProjection::assistantText),
      required("transcriptItems", &TurnProjection::transcriptItems),
      required("reducerState", &TurnProjection::reducerState),
      optional("errorMessage", &TurnProjection::errorMessage),
      required("updatedAt", &TurnProjection::updatedAt),
  };
};

}  // namespace mirevak::records
