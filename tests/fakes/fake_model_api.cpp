/*
 * Builds a scripted model answer as server-sent events. Each event becomes one text frame, and the
 * frames run in a fixed order around the text deltas. One function returns the frames apart, for a
 * reply sent in chunks; the other joins them into a single event-stream body.
 */
#include "fakes/fake_model_api.h"

namespace mirevak::testing {

namespace {

// The type goes into both the event line and the payload, so the two can't disagree. The blank
// line at the end is what closes an event.
std::string sse(const std::string& type, Json data) {
  data["type"] = type;
  return "event: " + type + "\ndata: " + json::dump_compact(data) + "\n\n";
}

}  // namespace

// The pieces "Hel" and "lo" give six frames: two deltas, with two frames before and two after, and
// "Hello" in both item frames. No pieces leave four frames and an empty text.
std::vector<std::string> responses_stream_frames(const std::vector<std::string>& text_pieces) {
  std::string text;
  for (const auto& piece : text_pieces) text += piece;
  const Json message{{"type", "message"},
                     {"role", "assistant"},
                     {"id", "msg_fake_1"},
                     {"content", Json::array({Json{{"type", "output_text"}, {"text", text}}})}};
  const Json usage{{"input_tokens", 12},
                   {"input_tokens_details", nullptr},
                   {"output_tokens", 5},
                   {"output_tokens_details", nullptr},
                   {"total_tokens", 17}};
  std::vector<std::string> frames;
  frames.push_back(sse("response.created", Json{{"response", Json{{"id", "resp_fake_1"}}}}));
  frames.push_back(sse("response.output_item.added", Json{{"output_index", 0}, {"item", message}}));
  for (const auto& piece : text_pieces) {
    frames.push_back(
        sse("response.output_text.delta", Json{{"item_id", "msg_fake_1"}, {"output_index", 0}, {"delta", piece}}));
  }
  frames.push_back(sse("response.output_item.done", Json{{"output_index", 0}, {"item", message}}));
  frames.push_back(sse("response.completed", Json{{"response", Json{{"id", "resp_fake_1"}, {"usage", usage}}}}));
  return frames;
}

ScriptedReply responses_stream_reply(const std::string& assistant_text) {
  std::string body;
  for (const auto& frame : responses_stream_frames({assistant_text})) body += frame;
  return ScriptedReply{200, body, "text/event-stream"};
}

}  // namespace mirevak::testing
