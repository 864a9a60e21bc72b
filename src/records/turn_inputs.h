#pragma once
// What the page hands to an agent turn: the message with its attachments,
// selected skills and model choice, the new values of a queued message, and
// the cursor that pages back through a conversation's messages. One turn's
// request is one record all the way to the agent client (see TurnMessage):
// each hop composes it with what only that hop knows.
//
// Lists and records are written with to_compact (every key, empty optionals
// as null). A model choice that goes into a database row or back to the page
// inside a pending-message record is written in its stored form, which never
// carries the API key; the key is resolved again when the turn starts.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/member_count.h"
#include "records/record.h"

namespace mirevak::records {

struct CodexChatAttachment {
  std::string name;
  std::string path;
  std::optional<std::string> mode;  // "external_reference" or the page's own values
  std::optional<std::string> externalPath;
  std::optional<bool> isDirectory;
  std::optional<std::string> thumbnailUrl;
  std::optional<std::string> previewUrl;

  bool operator==(const CodexChatAttachment&) const = default;
};

struct CodexSkillReference {
  std::string name;
  std::string path;

  bool operator==(const CodexSkillReference&) const = default;
};

// How far the agent may act on its own in one turn: chat turns have full
// access; a scheduled task's permission mode narrows its runs. A narrowed
// turn asks for approval where the sandbox needs it, and the non-interactive
// client declines every such request.
enum class AgentAccess { FullAccess, WorkspaceWrite, ReadOnly };

struct CodexSelectedModelConfig {
  std::string provider;
  std::optional<std::string> displayName;
  std::string modelName;
  std::string baseUrl;
  std::string apiKey;  // may be empty; never stored, see model_config_to_stored_text

  bool operator==(const CodexSelectedModelConfig&) const = default;
};

// The options of one turn that a queued message keeps and the page may
// replace while it waits. A new per-turn option is a member here: it then
// reaches the agent client on every path, and the pending queue's columns
// are checked against this record by a test.
struct TurnMessage {
  std::string content;
  std::vector<CodexChatAttachment> attachments;
  std::vector<CodexSkillReference> selectedSkills;
  std::optional<CodexSelectedModelConfig> modelConfig;
  std::optional<std::string> model;
  std::optional<std::string> workflowSkillPath;

  bool operator==(const TurnMessage&) const = default;
};

// A turn message and where it runs: the conversation (blank for a one-shot
// chat outside one) and the working folder.
struct TurnRequest : TurnMessage {
  std::string conversationId;
  std::string cwd;

  bool operator==(const TurnRequest&) const = default;
};

// The request with which one agent run starts: what the turn supervisor
// hands its launcher and the agent client runs.
struct AgentTurnRequest : TurnRequest {
  std::optional<std::string> threadId;  // the agent thread to resume; none: the stored binding decides
  AgentAccess access = AgentAccess::FullAccess;

  bool operator==(const AgentTurnRequest&) const = default;
};

struct CodexTurnSubmitInput : TurnRequest {
  std::string clientRequestId;
};

// The one-shot chat's arguments: a turn request under the page's keys.
struct CodexChatOnceInput : TurnRequest {};

// A whole replacement of a queued message: an empty optional clears the
// stored value.
struct CodexPendingMessageUpdateInput : TurnMessage {
  std::string clientRequestId;
};

struct MessageCursorRecord {
  std::string createdAt;
  std::string id;
};

template <>
struct RecordInfo<CodexChatAttachment> {
  using T = CodexChatAttachment;
  static constexpr std::string_view name = "CodexChatAttachment";
  static constexpr auto fields = std::tuple{
      required("name", &T::name),
      required("path", &T::path),
      optional("mode", &T::mode),
      optional("externalPath", &T::externalPath),
      optional("isDirectory", &T::isDirectory),
      optional("thumbnailUrl", &T::thumbnailUrl),
      optional("previewUrl", &T::previewUrl),
  };
};

template <>
struct RecordInfo<CodexSkillReference> {
  using T = CodexSkillReference;
  static constexpr std::string_view name = "CodexSkillReference";
  static constexpr auto fields = std::tuple{required("name", &T::name), required("path", &T::path)};
};

template <>
struct RecordInfo<CodexSelectedModelConfig> {
  using T = CodexSelectedModelConfig;
  static constexpr std::string_view name = "CodexSelectedModelConfig";
  static constexpr auto fields = std::tuple{
      required("provider", &T::provider),   optional("displayName", &T::displayName),
      required("modelName", &T::modelName), required("baseUrl", &T::baseUrl),
      required("apiKey", &T::apiKey),
  };
};

template <>
struct RecordInfo<CodexTurnSubmitInput> {
  using T = CodexTurnSubmitInput;
  static constexpr std::string_view name = "CodexTurnSubmitInput";
  static constexpr auto fields = std::tuple{
      required("conversationId", &T::conversationId),
      required("cwd", &T::cwd),
      required("content", &T::content),
      required("attachments", &T::attachments),
      optional("model", &T::model),
      optional("workflowSkillPath", &T::workflowSkillPath),
      required("selectedSkills", &T::selectedSkills),
      optional("modelConfig", &T::modelConfig),
      required("clientRequestId", &T::clientRequestId),
  };
};

// A chat outside a conversation has no conversation id, which reads as the
// blank id the agent client takes for none.
template <>
struct RecordInfo<CodexChatOnceInput> {
  using T = CodexChatOnceInput;
  static constexpr std::string_view name = "CodexChatOnceInput";
  static constexpr auto fields = std::tuple{
      optional("conversationId", &T::conversationId),
      required("cwd", &T::cwd),
      required("prompt", &T::content),
      optional("attachments", &T::attachments),
      optional("model", &T::model),
      optional("workflowSkillPath", &T::workflowSkillPath),
      optional("selectedSkills", &T::selectedSkills),
      optional("modelConfig", &T::modelConfig),
  };
};

// A per-turn option added to the message needs its key in both requests.
static_assert(std::tuple_size_v<decltype(RecordInfo<CodexChatOnceInput>::fields)> ==
              base::member_count<TurnMessage>() + 2);
static_assert(std::tuple_size_v<decltype(RecordInfo<CodexTurnSubmitInput>::fields)> ==
              base::member_count<TurnMessage>() + 3);

template <>
struct RecordInfo<CodexPendingMessageUpdateInput> {
  using T = CodexPendingMessageUpdateInput;
  static constexpr std::string_view name = "CodexPendingMessageUpdateInput";
  static constexpr auto fields = std::tuple{
      required("clientRequestId", &T::clientRequestId), required("content", &T::content),
      required("attachments", &T::attachments),         optional("model", &T::model),
      optional("modelConfig", &T::modelConfig),         optional("workflowSkillPath", &T::workflowSkillPath),
      required("selectedSkills", &T::selectedSkills),
  };
};

template <>
struct RecordInfo<MessageCursorRecord> {
  using T = MessageCursorRecord;
  static constexpr std::string_view name = "MessageCursorRecord";
  static constexpr auto fields = std::tuple{required("createdAt", &T::createdAt), required("id", &T::id)};
};

// The compact form of a model choice for a database row or a pending-message
// record: every key but `apiKey`, so no API key is ever persisted or echoed.
std::string model_config_to_stored_text(const CodexSelectedModelConfig& config);

// Reads a model choice written by model_config_to_stored_text. The object
// form may leave out `apiKey` (it then reads as empty, for the turn to
// resolve); every other rule is that of the full reader.
json::Expected<CodexSelectedModelConfig> model_config_from_stored_text(std::string_view text);

}  // namespace mirevak::records
