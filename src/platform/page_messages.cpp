#include "platform/page_messages.h"

#include "base/json_text.h"
#include "base/page_json.h"

namespace mirevak::platform {

namespace {

// The id of a request that cannot be read as a whole (text that is not
// Unicode, a number out of range, nesting too deep, a stray comma), as far
// as the text can be read before the fault: refused under its own id, the
// caller's waiting call ends instead of waiting for an answer to nothing.
Json readable_id(std::string_view text) {
  Json id = json::leading_scalar_member(text, "id");
  return id.is_number() || id.is_string() ? id : Json(nullptr);
}

}  // namespace

tl::expected<PageRequest, RefusedPageRequest> read_page_request(std::string_view text, std::string window_label) {
  Json id = nullptr;
  auto refuse = [&](std::string why) { return tl::unexpected(RefusedPageRequest{id, std::move(why)}); };
  // Like the page's own JSON, a repeated key keeps its last value.
  auto parsed = json::parse_last_wins(text);
  if (!parsed) {
    id = readable_id(text);
    return refuse(parsed.error().text());
  }
  Json& message = *parsed;
  if (!message.is_object()) return refuse("expected an object");
  if (auto it = message.find("id"); it != message.end()) {
    if (!it->is_number() && !it->is_string()) return refuse("`id` must be a number or a string");
    id = *it;
  }
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return refuse("missing `cmd`");
  PageRequest out{id, Request{}};
  out.request.cmd = cmd->get<std::string>();
  if (auto it = message.find("args"); it != message.end() && !it->is_null()) out.request.args = std::move(*it);
  out.request.window = std::move(window_label);
  return out;
}

tl::expected<PageRequest, RefusedPageRequest> read_wire_request(std::string_view text) {
  Json id = nullptr;
  auto refuse = [&](std::string why) { return tl::unexpected(RefusedPageRequest{id, std::move(why)}); };
  // Like the page's own JSON, a repeated key keeps its last value.
  auto parsed = json::parse_last_wins(text);
  if (!parsed) {
    id = readable_id(text);
    return refuse(parsed.error().text());
  }
  Json& message = *parsed;
  if (!message.is_object()) return refuse("expected an object");
  if (auto it = message.find("id"); it != message.end()) id = *it;
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return refuse("missing `cmd`");
  PageRequest out{id, Request{}};
  out.request.cmd = cmd->get<std::string>();
  if (auto it = message.find("args"); it != message.end() && !it->is_null()) out.request.args = std::move(*it);
  if (auto it = message.find("window"); it != message.end()) {
    if (!it->is_string()) return refuse("`window` must be a string");
    out.request.window = it->get<std::string>();
  }
  return out;
}

std::string answer_message(const Json& id, Result<Json> result) {
  // Written straight to text: a large answer is not first moved into a
  // wrapping value, and a small one costs no tree at all.
  std::string out = R"({"id":)";
  json::append_compact(out, id);
  if (result) {
    out += R"(,"ok":)";
    json::append_compact(out, *result);
  } else {
    out += R"(,"error":)";
    json::append_compact(out, Json(result.error().display()));
  }
  out.push_back('}');
  return out;
}

std::string refusal_message(const RefusedPageRequest& refused) {
  return json::dump_compact(Json{{"id", refused.id}, {"error", "invalid request: " + refused.reason}});
}

std::string event_message(std::string_view event, const Json& payload) {
  std::string out = R"({"event":)";
  json::append_compact(out, Json(event));
  out += R"(,"payload":)";
  json::append_compact(out, payload);
  out.push_back('}');
  return out;
}

}  // namespace mirevak::platform
