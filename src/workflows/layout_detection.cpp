/*
 * Works out a project's layout language from one JSON document, first from a declared language
 * and, failing that, from folder markers found in its recorded paths.
 */
#include "workflows/layout_detection.h"

#include <string>

#include "projects/path_tables.h"

namespace mirevak::workflows {

std::optional<bool> layout_declared_by(const Json& document, const LayoutMarkers& markers) {
  auto contract = document.find("structureContract");
  // Once the contract holds the key, the document's own "pathLanguage" is not consulted, even if
  // the contract's value is unusable; the paths decide then.
  const bool contract_declares =
      contract != document.end() && contract->is_object() && contract->contains("pathLanguage");
  const Json& declaring = contract_declares ? *contract : document;
  auto declared = declaring.find("pathLanguage");
  if (declared != declaring.end() && declared->is_string()) {
    if (auto language = projects::parse_path_language(declared->get_ref<const std::string&>()))
      return *language == projects::PathLanguage::English;
  }
  auto paths = document.find("paths");
  if (paths == document.end() || !paths->is_object()) return std::nullopt;
  std::string joined;
  for (const auto& [key, value] : paths->items()) {
    if (!value.is_string()) continue;
    // The line feed keeps a marker from matching across the end of one path and the start of the
    // next.
    if (!joined.empty()) joined += '\n';
    joined += value.get_ref<const std::string&>();
  }
  for (std::string_view marker : markers.chinese)
    if (joined.find(marker) != std::string::npos) return false;
  for (std::string_view marker : markers.english)
    if (joined.find(marker) != std::string::npos) return true;
  return std::nullopt;
}

}  // namespace mirevak::workflows
