/*
 * Derives two forms of a script contract from one embedded JSON text. The text is parsed once and
 * kept constant, and each call works on its own copy of the manifest form.
 * project_drama_script_contract only rewrites the usage lines, while drama_script_contract first
 * drops some rows and rewords others as the same text directs. The rewriting comes last in both,
 * and it is also available to callers that hold a contract or manifest from elsewhere.
 */
#include "contracts/drama_script_contract.h"

#include <algorithm>
#include <string>

#include "contracts/embedded_document.h"

namespace mirevak::contracts {

namespace {

// A local static is initialised on first use, and the language makes that safe when several
// threads arrive at once. The result is shared and const, so callers that want to edit must copy.
// Reading a member of a const value with [] adds nothing when the name is absent, so the names
// used below must exist in the text.
const Json& data() {
  static const Json doc = parse_embedded_document(drama_script_contract_data_text(), "drama script contract");
  return doc;
}

// `from` must not be empty: an empty string is found at every position and the loop would not end.
// Both callers pass a fixed, non-empty text.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    // The search goes on after the inserted text, so a replacement that contained the searched
    // text would not be replaced again.
    at += to.size();
  }
  return text;
}

}  // namespace

// Edits in place and reports nothing: a value, row or usage of an unexpected kind is passed over
// and the remaining rows are still handled. Only "usage" is changed; a row's "path" keeps its
// relative form.
void rewrite_script_usage_paths(Json& value) {
  if (!value.is_object()) return;
  Json* contract = &value;
  // The presence of "scripts" decides, whatever its kind. A value with both "scripts" and
  // "scriptContract" is taken as the contract itself, and the nested one is not touched.
  if (!value.contains("scripts")) {
    auto it = value.find("scriptContract");
    if (it == value.end() || !it->is_object()) return;
    contract = &*it;
  }
  auto scripts = contract->find("scripts");
  if (scripts == contract->end() || !scripts->is_array()) return;
  for (Json& row : *scripts) {
    if (!row.is_object()) continue;
    auto usage = row.find("usage");
    if (usage == row.end() || !usage->is_string()) continue;
    // "node agent-skills/drama-gen/scripts/identify-assets.mjs" becomes "node
    // $MIREVAK_AGENT_SKILLS_DIR/drama-gen/scripts/identify-assets.mjs". The match includes "node
    // ", so a path mentioned without it is left alone. The new text no longer contains the old
    // one, which is why a second run changes nothing and why rows already written with the
    // variable can stand beside the others.
    std::string text = replace_all(usage->get<std::string>(), "node agent-skills/drama-gen/",
                                   "node $MIREVAK_AGENT_SKILLS_DIR/drama-gen/");
    *usage = replace_all(std::move(text), "node agent-skills/mirevak-core/", "node $MIREVAK_CORE_DIR/");
  }
}

Json project_drama_script_contract() {
  // Without a reference this is a deep copy, so the rewriting does not reach the shared document.
  Json doc = data()["manifestContract"];
  rewrite_script_usage_paths(doc);
  return doc;
}

// The rows keep the order of the manifest form. A row is first tested for omission and only then
// reworded, so a rewording for an omitted id has no effect. An id in either list that matches no
// row is ignored without an error.
Json drama_script_contract() {
  Json doc = data()["manifestContract"];
  const Json& omits = data()["agentContextOmits"];
  const Json& changes = data()["agentContextChanges"];
  Json rows = Json::array();
  for (Json& row : doc["scripts"]) {
    // A reference into the row, so it may be read only until the row is moved at the end of the
    // loop body.
    const Json& id = row["id"];
    if (std::find(omits.begin(), omits.end(), id) != omits.end()) continue;
    if (auto change = changes.find(id.get<std::string>()); change != changes.end()) {
      // Members named in the change replace those of the row and the rest stay. For
      // "bind-narrator-voice" that is usage, purpose and policy, while id and path remain; for
      // "generate-storyboard-groups" only the purpose is replaced.
      for (const auto& [member, text] : change->items()) row[member] = text;
    }
    // The row is moved out of doc's old array, leaving an empty shell there. That is harmless
    // because the array as a whole is replaced after the loop, and doc is this call's own copy.
    rows.push_back(std::move(row));
  }
  doc["scripts"] = std::move(rows);
  // This must follow the rewording: the changed usage of "bind-narrator-voice" is stored with the
  // old "node agent-skills/drama-gen/" prefix and would otherwise reach the agent unrewritten.
  rewrite_script_usage_paths(doc);
  return doc;
}

}  // namespace mirevak::contracts
