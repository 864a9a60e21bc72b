#include "agent/session.h"
#include "base/cause.h"

#include "agent/agent_refusals.h"
#include "agent/attachments.h"
#include "agent/thread_binding.h"
#include "base/text.h"

namespace mirevak::agent {

namespace {

bool skill_reference_selected(const std::vector<records::CodexSkillReference>& selected, std::string_view name) {
  for (const auto& reference : selected) {
    if (base::trim_unicode(reference.name) == name) return true;
    if (base::trim_unicode(reference.path).ends_with(std::string(name) + "/SKILL.md")) return true;
  }
  return false;
}

Json text_item(const std::string& text) { return Json{{"type", "text"}, {"text", text}}; }

Json request_message(int id, std::string_view method, Json params) {
  Json message = Json::object();
  message["id"] = id;
  message["method"] = method;
  message["params"] = std::move(params);
  return message;
}

Json initialized_notification() { return Json{{"method", "initialized"}, {"params", Json::object()}}; }

Json thread_resume_request(const std::string& thread_id) {
  return request_message(1, "thread/resume", Json{{"threadId", thread_id}});
}

// The sandbox of a thread and of each turn. Only a workspace-write turn may
// ask for approval (to leave its sandbox); the client declines such requests.
const char* approval_policy(records::AgentAccess access) {
  return access == records::AgentAccess::WorkspaceWrite ? "on-request" : "never";
}

const char* sandbox_mode(records::AgentAccess access) {
  switch (access) {
    case records::AgentAccess::WorkspaceWrite: return "workspace-write";
    case records::AgentAccess::ReadOnly: return "read-only";
    case records::AgentAccess::FullAccess: break;
  }
  return "danger-full-access";
}

Json sandbox_policy(records::AgentAccess access) {
  switch (access) {
    case records::AgentAccess::WorkspaceWrite: return Json{{"type", "workspaceWrite"}};
    case records::AgentAccess::ReadOnly: return Json{{"type", "readOnly"}};
    case records::AgentAccess::FullAccess: break;
  }
  return Json{{"type", "dangerFullAccess"}};
}

}  // namespace

Json turn_start_params(const std::string& thread_id, Json items, records::AgentAccess access) {
  Json params = Json::object();
  params["threadId"] = thread_id;
  params["approvalPolicy"] = approval_policy(access);
  params["sandboxPolicy"] = sandbox_policy(access);
  params["input"] = std::move(items);
  return params;
}

Json initialize_request(std::string_view app_version) {
  Json client{{"name", "mirevak-agent-client"}, {"title", "Mirevak"}, {"version", app_version}};
  return request_message(0, "initialize", Json{{"clientInfo", std::move(client)}});
}

Json thread_start_params(const SessionInput& input) {
  Json params = Json::object();
  params["cwd"] = input.request.cwd;
  params["ephemeral"] = !input.conversation_id.has_value();
  params["approvalPolicy"] = approval_policy(input.request.access);
  params["sandbox"] = sandbox_mode(input.request.access);
  if (input.model) {
    auto model = base::trim_unicode(*input.model);
    if (!model.empty()) params["model"] = std::string(model);
  }
  return params;
}

Result<Json> turn_input_items(const SessionInput& input) {
  Json items = Json::array();
  if (input.project_context) items.push_back(text_item(*input.project_context));
  if (input.recovery_context) items.push_back(text_item(*input.recovery_context));
  items.push_back(text_item(input.prompt));
  auto images = MV_TRY(cache_image_attachment(input.request.cwd, input.request.attachments));
  for (auto& image : images) items.push_back(std::move(image));
  if (input.turn_skills && !input.selected_skills.empty()) {
    for (const auto& skill : *input.turn_skills) {
      if (!skill_reference_selected(input.selected_skills, skill.name)) continue;
      items.push_back(Json{{"type", "skill"}, {"name", skill.name}, {"path", skill.path.string()}});
    }
  }
  return items;
}

asio::awaitable<Status> run_codex_session(CodexReaderContext& reader, const SessionInput& input,
                                          std::optional<std::string>& thread_id) {
  if (input.binding_issue) co_return fail(AppError::message(input.binding_issue->message));
  auto& channel = reader.channel;
  if (!channel.has_stdout()) co_return fail(AppError::message(std::string(kNoStdoutText)));
  if (!channel.has_stdin()) co_return fail(AppError::message(std::string(kNoStdinText)));

  const Json initialize = initialize_request(input.app_version);
  auto init_sent = co_await channel.write_line(initialize);
  if (!init_sent) co_return fail(std::move(init_sent.error()));
  auto init_answer = co_await await_startup_response(reader, 0, "initialize");
  if (!init_answer) co_return fail(std::move(init_answer.error()));
  const Json initialized = initialized_notification();
  auto initialized_sent = co_await channel.write_line(initialized);
  if (!initialized_sent) co_return fail(std::move(initialized_sent.error()));

  if (input.resume_thread_id) {
    thread_id = *input.resume_thread_id;
    const Json request = thread_resume_request(*input.resume_thread_id);
    auto resume_sent = co_await channel.write_line(request);
    if (!resume_sent) co_return fail(std::move(resume_sent.error()));
    auto resume_answer = co_await await_startup_response(reader, 1, "thread/resume");
    if (!resume_answer) co_return fail(std::move(resume_answer.error()));
  } else {
    const Json request = request_message(1, "thread/start", thread_start_params(input));
    auto start_sent = co_await channel.write_line(request);
    if (!start_sent) co_return fail(std::move(start_sent.error()));
    auto answered = co_await await_startup_response(reader, 1, "thread/start");
    if (!answered) co_return fail(std::move(answered.error()));
    const Json& response = *answered;
    const Json* id = nullptr;
    if (auto result = response.find("result"); result != response.end() && result->is_object()) {
      if (auto direct = result->find("threadId"); direct != result->end()) {
        id = &*direct;
      } else if (auto thread = result->find("thread"); thread != result->end() && thread->is_object()) {
        if (auto nested = thread->find("id"); nested != thread->end()) id = &*nested;
      }
    }
    if (!id || !id->is_string()) {
      co_return fail(AppError::message(
          base::with_cause(kNoThreadIdInStartText, base::peer_excerpt(json::dump_compact(response)))));
    }
    thread_id = id->get<std::string>();
  }

  if (input.conversation_id) {
    MV_CO_TRY(update_codex_thread_binding(input.config_dir, *input.conversation_id, *thread_id, "active",
                                          input.request.cwd, input.model_metadata, std::nullopt));
  }

  auto items = turn_input_items(input);
  if (!items) co_return fail(std::move(items.error()));
  const Json turn_start =
      request_message(2, "turn/start", turn_start_params(*thread_id, std::move(*items), input.request.access));
  auto turn_sent = co_await channel.write_line(turn_start);
  if (!turn_sent) co_return fail(std::move(turn_sent.error()));

  while (!reader.state.turn_completed) {
    auto read = co_await codex_stdout_reader(reader);
    if (!read) co_return fail(std::move(read.error()));
    const Json& message = *read;
    if (message.is_object() && !message.contains("method")) {
      auto id = message.find("id");
      if (id != message.end() && id->is_number_integer() && id->get<std::int64_t>() == 2) {
        if (auto error = codex_response_error(message)) co_return fail(AppError::message(std::move(*error)));
      }
    }
  }
  co_return Status{};
}

}  // namespace mirevak::agent
