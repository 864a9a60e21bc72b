/*
 * Reads, writes and merges the JSON documents of a project. Writers turn a value into text and
 * hand it to the base file functions with one shared mode. Readers go from an opened file through
 * type, size and UTF-8 checks to text, and only then to JSON. The two member operations work
 * purely in memory and report a change, which lets a caller skip the write when nothing differs.
 */
#include "workflows/json_documents.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "base/files_within.h"
#include "base/fs.h"
#include "base/text.h"
#include "projects/project_paths.h"
#include "projects/project_refusals.h"

namespace mirevak::workflows {

namespace fs = std::filesystem;

namespace {
constexpr mode_t kDocumentMode = 0644;

// A document that is there but cannot be read, named as the user knows it
// (its place in the project, not the absolute path) with the reason: the
// projects' refusal words where there are some, else the system's cause.
AppError unreadable_document(std::string_view relative, std::string reason) {
  return AppError::io_context(std::string(relative), std::move(reason));
}

// Keeps only the cause of an Io error and puts `relative` in place of the path it carried.
AppError unreadable_document(std::string_view relative, const AppError& error) {
  if (error.kind != AppError::Kind::Io) return error;  // a refusal of the path itself names no absolute path
  return unreadable_document(relative, error.source);
}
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
  // Finding something already there is a success as well; it just leaves `created` untouched.
  if (MV_TRY(base::write_file_if_absent_within(root, relative, document_text(document), kDocumentMode)))
    created.emplace_back(relative);
  return {};
}

bool entry_exists(const fs::path& root, std::string_view relative) {
  // The first test drops an error, the second an empty answer, so both come out as false.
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

// Separates three outcomes: an error, an empty optional for a missing document, and the text. The
// file is opened once and every check is made on that descriptor, so the checks and the read
// concern the same file even if the name is replaced meanwhile.
Result<std::optional<std::string>> read_project_document(const fs::path& root, std::string_view relative) {
  auto opened = base::open_file_within(root, relative);
  if (!opened) return fail(unreadable_document(relative, opened.error()));
  if (!*opened) return std::optional<std::string>();
  // Borrowed from `opened`, which has to stay alive until the read below is done.
  const int fd = (*opened)->fd.get();
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(unreadable_document(relative, os_error_text(errno)));
  if (!S_ISREG(st.st_mode)) return fail(unreadable_document(relative, std::string(projects::kNotAFileText)));
  // A file of exactly the limit still passes. The limit is handed to the read again because the
  // file can grow after this check.
  if (static_cast<std::uintmax_t>(st.st_size) > base::kProjectDocumentLimit)
    return fail(unreadable_document(relative, std::string(projects::kDocumentTooLargeText)));
  auto text = base::read_opened_state_file(fd, (*opened)->path, base::kProjectDocumentLimit);
  if (!text) return fail(unreadable_document(relative, text.error()));
  if (!base::is_valid_utf8(*text)) return fail(unreadable_document(relative, std::string(projects::kNotUtf8Text)));
  return std::optional<std::string>(std::move(*text));
}

// An empty result covers both a missing document and one whose content is broken JSON or, say, an
// array; a caller that must tell them apart needs `read_project_document`.
Result<std::optional<Json>> read_json_object_file(const fs::path& root, std::string_view relative) {
  const auto text = MV_TRY(read_project_document(root, relative));
  if (!text) return std::optional<Json>();
  auto parsed = parse_document_value(*text);
  if (!parsed || !parsed->is_object()) return std::optional<Json>();
  return parsed;
}

// With {"a":1,"b":2} stored and {"b":3,"c":4} given, the member becomes {"a":1,"b":3,"c":4} and
// the answer is true; the same call again answers false. Nested objects inside `value` are not
// merged but replaced whole.
bool merge_json_member(Json& document, std::string_view name, Json value) {
  auto it = document.find(name);
  if (value.is_object() && it != document.end() && it->is_object()) {
    bool changed = false;
    for (auto& [key, inner] : value.items()) {
      auto at = it->find(key);
      // Equal members are skipped so that they do not count as a change and cause a rewrite.
      if (at != it->end() && json::deep_equal(*at, inner)) continue;
      (*it)[key] = std::move(inner);
      changed = true;
    }
    return changed;
  }
  if (!value.is_object() && it != document.end() && json::deep_equal(*it, value)) return false;
  // Reached when the member is missing, when a plain value differs, or when an object meets a
  // stored value that is not one; the old value is then replaced whole.
  document[std::string(name)] = std::move(value);
  return true;
}

// With {"b":2} stored and {"b":3,"c":4} given, the member becomes {"b":2,"c":4}: the stored 2
// wins, unlike in `merge_json_member`.
bool fill_missing_json_member(Json& document, std::string_view name, Json value) {
  auto it = document.find(name);
  if (!value.is_object()) {
    // Presence alone counts, so a stored null is kept too.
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
