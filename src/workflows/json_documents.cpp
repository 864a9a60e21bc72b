#include "workflows/json_documents.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "base/files_within.h"
#include "base/fs.h"
#include "base/text.h"
#include "projects/project_paths.h"

namespace mirevak::workflows {

namespace fs = std::filesystem;

namespace {
constexpr mode_t kDocumentMode = 0644;
}  // namespace

std::string document_text(const Json& document) { return json::dump_pretty(document) + "\n"; }

Status write_json_document(const fs::path& root, std::string_view relative, const Json& document) {
  return write_project_document(root, relative, document_text(document));
}

Status write_project_document(const fs::path& root, std::string_view relative, std::string_view text) {
  // Project documents are ordinary user files, readable like the rest of
  // the project.
  return base::write_file_within(root, relative, text, kDocumentMode);
}

Status write_json_if_absent(const fs::path& root, std::string_view relative, const Json& document,
                            std::vector<std::string>& created) {
  if (MV_TRY(base::write_file_if_absent_within(root, relative, document_text(document), kDocumentMode)))
    created.emplace_back(relative);
  return {};
}

bool entry_exists(const fs::path& root, std::string_view relative) {
  auto status = base::entry_status_within(root, relative);
  return status && status->has_value();
}

Result<std::string> read_document_text(const fs::path& file) {
  return checked_document_text(MV_TRY(base::read_state_file(file, base::kProjectDocumentLimit)), file);
}

Result<std::string> checked_document_text(std::string text, const fs::path& file) {
  if (!base::is_valid_utf8(text))
    return fail(AppError::io(projects::path_text(file), "stream did not contain valid UTF-8"));
  return text;
}

std::optional<Json> parse_document_value(std::string_view text) {
  auto value = json::parse_last_wins(text);
  if (!value) return std::nullopt;
  return std::move(*value);
}

Result<Json> parse_document(std::string_view text, const std::string& shown_path) {
  auto value = json::parse_last_wins(text);
  if (!value) return fail(json_error_at(shown_path, value.error().text()));
  return std::move(*value);
}

Result<std::optional<std::string>> read_project_document(const fs::path& root, std::string_view relative) {
  auto file = MV_TRY(base::open_file_within(root, relative));
  if (!file) return std::optional<std::string>();
  return std::optional<std::string>(MV_TRY(checked_document_text(
      MV_TRY(base::read_opened_state_file(file->fd.get(), file->path, base::kProjectDocumentLimit)), file->path)));
}

Result<std::optional<Json>> read_json_object_file(const fs::path& root, std::string_view relative) {
  const auto text = MV_TRY(read_project_document(root, relative));
  if (!text) return std::optional<Json>();
  auto parsed = parse_document_value(*text);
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
