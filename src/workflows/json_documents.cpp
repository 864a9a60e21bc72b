#include "workflows/json_documents.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "base/checked_join.h"
#include "base/fs.h"
#include "base/text.h"
#include "projects/project_paths.h"

namespace mirevak::workflows {

namespace fs = std::filesystem;

std::string document_text(const Json& document) { return json::dump_pretty(document) + "\n"; }

Status write_json_document(const fs::path& file, const Json& document) {
  // Project documents are ordinary user files, readable like the rest of
  // the project.
  return base::atomic_write(file, document_text(document), {.mode = 0644});
}

Status write_json_if_absent(const fs::path& root, std::string_view relative, const Json& document,
                            std::vector<std::string>& created) {
  const fs::path file = MV_TRY(base::checked_join(root, relative));
  if (entry_exists(file)) return {};
  MV_TRY(base::create_folders_within(root, file.parent_path()));
  MV_TRY(write_json_document(file, document));
  created.emplace_back(relative);
  return {};
}

bool entry_exists(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

Result<std::string> read_document_text(const fs::path& file) {
  std::string text = MV_TRY(base::read_file(file));
  if (!base::is_valid_utf8(text))
    return fail(AppError::io(projects::path_text(file), "stream did not contain valid UTF-8"));
  return text;
}

std::optional<Json> parse_document_value(std::string_view text) {
  auto node = json::parse_node(text);
  if (!node) return std::nullopt;
  return json::to_value(*node);
}

Result<Json> parse_document(std::string_view text, const std::string& shown_path) {
  auto node = json::parse_node(text);
  if (!node) return fail(json_error_at(shown_path, node.error().text()));
  return json::to_value(*node);
}

Result<std::optional<Json>> read_json_object_file(const fs::path& root, std::string_view relative) {
  const fs::path file = MV_TRY(base::checked_join_for_reading(root, relative));
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::optional<Json>();
  const std::string text = MV_TRY(read_document_text(file));
  auto parsed = parse_document_value(text);
  if (!parsed || !parsed->is_object()) return std::optional<Json>();
  return parsed;
}

bool merge_json_member(Json& document, std::string_view name, Json value) {
  auto it = document.find(name);
  if (value.is_object() && it != document.end() && it->is_object()) {
    bool changed = false;
    for (auto& [key, inner] : value.items()) {
      auto at = it->find(key);
      if (at != it->end() && json::deep_equal(*at, inner)) continue;
      (*it)[key] = std::move(inner);
      changed = true;
    }
    return changed;
  }
  if (!value.is_object() && it != document.end() && json::deep_equal(*it, value)) return false;
  document[std::string(name)] = std::move(value);
  return true;
}

bool fill_missing_json_member(Json& document, std::string_view name, Json value) {
  auto it = document.find(name);
  if (!value.is_object()) {
    if (it != document.end()) return false;
    document[std::string(name)] = std::move(value);
    return true;
  }
  if (it != document.end() && it->is_object()) {
    bool changed = false;
    for (auto& [key, inner] : value.items()) {
      if (it->contains(key)) continue;
      (*it)[key] = std::move(inner);
      changed = true;
    }
    return changed;
  }
  document[std::string(name)] = std::move(value);
  return true;
}

}  // namespace mirevak::workflows
