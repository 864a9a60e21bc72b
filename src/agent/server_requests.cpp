#include "agent/server_requests.h"

#include <string_view>

namespace mirevak::agent {

namespace {

constexpr std::string_view kToolCallText =
    "Mirevak Vorn has not registered this Codex app tool in this client. Do not use session-level, host-level, or "
    "non-Mirevak media generation as a fallback; report that no Mirevak project artifact was produced unless a real "
    "workspace artifact exists or is registered in .mirevak/artifacts.json.";

Json decision(std::string_view value) { return Json{{"decision", value}}; }

// {"answers": {<question id>: {"answers": []}, ...}}; a repeated id keeps
// its first place and takes the later value.
Json user_input_answers(const Json& message) {
  Json answers = Json::object();
  auto params = message.find("params");
  if (params != message.end() && params->is_object()) {
    auto questions = params->find("questions");
    if (questions != params->end() && questions->is_array()) {
      for (const auto& question : *questions) {
        if (!question.is_object()) continue;
        auto id = question.find("id");
        if (id == question.end() || !id->is_string()) continue;
        answers[id->get<std::string>()] = Json{{"answers", Json::array()}};
      }
    }
  }
  return Json{{"answers", std::move(answers)}};
}

}  // namespace

std::optional<ServerRequestAnswer> resolve_codex_server_request(const Json& message) {
  if (!message.is_object()) return std::nullopt;
  auto method_it = message.find("method");
  if (method_it == message.end() || !method_it->is_string() || !message.contains("id")) return std::nullopt;
  const auto& method = method_it->get_ref<const std::string&>();

  if (method == "item/commandExecution/requestApproval" || method == "item/fileChange/requestApproval") {
    return ServerRequestResult{decision("decline")};
  }
  if (method == "applyPatchApproval" || method == "execCommandApproval") {
    return ServerRequestResult{decision("denied")};
  }
  if (method == "item/permissions/requestApproval") {
    return ServerRequestResult{Json{{"permissions", Json::object()}, {"scope", "turn"}, {"strictAutoReview", true}}};
  }
  if (method == "item/tool/requestUserInput") return ServerRequestResult{user_input_answers(message)};
  if (method == "mcpServer/elicitation/request") {
    return ServerRequestResult{Json{{"action", "cancel"}, {"content", nullptr}, {"_meta", nullptr}}};
  }
  if (method == "item/tool/call") {
    Json item{{"type", "inputText"}, {"text", kToolCallText}};
    return ServerRequestResult{Json{{"contentItems", Json::array({std::move(item)})}, {"success", false}}};
  }
  if (method == "attestation/generate" || method == "account/chatgptAuthTokens/refresh") {
    return ServerRequestError{"Mirevak Vorn cannot satisfy Codex server request `" + method +
                              "` in this non-interactive turn."};
  }
  return std::nullopt;
}

Json server_request_answer_line(const Json& id, const ServerRequestAnswer& answer) {
  Json line = Json::object();
  line["id"] = id;
  if (const auto* result = std::get_if<ServerRequestResult>(&answer)) {
    line["result"] = result->value;
  } else {
    line["error"] = Json{{"code", -32603}, {"message", std::get<ServerRequestError>(answer).message}};
  }
  return line;
}

Json auto_resolved_params(const Json& request, const ServerRequestAnswer& answer) {
  Json params = Json::object();
  auto method = request.find("method");
  params["requestMethod"] = method != request.end() && method->is_string() ? *method : Json("unknown");
  params["requestId"] = request.contains("id") ? request.at("id") : Json(nullptr);
  params["responseKind"] = std::holds_alternative<ServerRequestResult>(answer) ? "result" : "error";
  return params;
}

}  // namespace mirevak::agent
