#include "fakes/fake_model_api.h"

namespace mirevak::testing {

namespace {

std::string sse(const std::string& type, Json data) {
  data["type"] = type;
  return "event: " + type + "\ndata: " + json::dump_compact(data) + "\n\n";
}

}  // namespace

ScriptedReply responses_stream_reply(const std::string& assistant_text) {
  const Json message{{"type", "message"},
                     {"role", "assistant"},
                     {"id", "msg_fake_1"},
                     {"content", Json::array({Json{{"type", "output_text"}, {"text", assistant_text}}})}};
  const Json usage{{"input_tokens", 12},
                   {"input_tokens_details", nullptr},
                   {"output_tokens", 5},
                   {"output_tokens_details", nullptr},
                   {"total_tokens", 17}};
  std::string body;
  body += sse("response.created", Json{{"response", Json{{"id", "resp_fake_1"}}}});
  body += sse("response.output_item.added", Json{{"output_index", 0}, {"item", message}});
  body += sse("response.output_text.delta", Json{{"item_id", "msg_fake_1"}, {"output_index", 0}, {"delta", assistant_text}});
  body += sse("response.output_item.done", Json{{"output_index", 0}, {"item", message}});
  body += sse("response.completed", Json{{"response", Json{{"id", "resp_fake_1"}, {"usage", usage}}}});
  return ScriptedReply{200, body, "text/event-stream"};
}

}  // namespace mirevak::testing
