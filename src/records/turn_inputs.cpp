/*
 * Turns a model choice into stored text without its API key, and reads such text back by putting
 * an empty key in before the ordinary record reader runs.
 */
#include "records/turn_inputs.h"

#include <algorithm>

namespace mirevak::records {

namespace {
constexpr std::string_view kApiKey = "apiKey";
}  // namespace

std::string model_config_to_stored_text(const CodexSelectedModelConfig& config) {
  Json value = to_json(config);
  value.erase(std::string(kApiKey));
  return json::dump_compact(value);
}

json::Expected<CodexSelectedModelConfig> model_config_from_stored_text(std::string_view text) {
  auto node = json::parse_node(text);
  if (!node) return tl::unexpected(node.error());
  if (node->kind == Node::Kind::Object) {
    // A key that is present with any value, even null, is left for the full reader to judge.
    bool has_key =
        std::any_of(node->members.begin(), node->members.end(), [](const Node::Member& m) { return m.key == kApiKey; });
    if (!has_key) {
      Node empty;
      empty.kind = Node::Kind::String;
      // Needed because the record lists apiKey as required.
      node->members.push_back(Node::Member{std::string(kApiKey), node->end, std::move(empty)});
    }
  }
  return from_node<CodexSelectedModelConfig>(*node);
}

}  // namespace mirevak::records
