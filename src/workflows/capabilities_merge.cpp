/*
 * Replaces three services with the current defaults and removes a fourth, then writes the document
 * back if either step altered it. Each of the three is replaced whole, so hand edits inside them
 * do not survive.
 */
#include "workflows/capabilities_merge.h"

#include "base/time.h"
#include "contracts/capabilities.h"
#include "workflows/json_documents.h"

namespace mirevak::workflows {

Status merge_default_drama_capabilities(const std::filesystem::path& root) {
  constexpr std::string_view kCapabilities = ".mirevak/capabilities.json";
  auto document = MV_TRY(read_json_object_file(root, kCapabilities));
  if (!document) return {};
  // Points into the document, so the edits below land in what is written at the end.
  auto services = document->find("services");
  if (services == document->end() || !services->is_object()) return {};

  const Json reference = contracts::default_capabilities(base::system_clock().now())["services"];
  bool changed = json::swap_remove(*services, "seedanceGeneration");
  for (const char* key : {"assetWhitelist", "videoGeneration", "characterReferenceVideoGeneration"}) {
    const Json& wanted = reference.at(key);
    auto it = services->find(key);
    // Equal content counts as no change, which keeps repeated calls from rewriting the file.
    if (it != services->end() && json::deep_equal(*it, wanted)) continue;
    (*services)[key] = wanted;
    changed = true;
  }
  if (!changed) return {};
  return write_json_document(root, kCapabilities, *document);
}

}  // namespace mirevak::workflows
