#pragma once
// How the workflow set-ups write the JSON documents of a project's hidden
// folder and keep them current without losing what users, the agent or the
// workflow scripts added: create only where nothing exists, merge one member
// one level deep, fill in only what is missing. The member operations answer
// whether they changed anything so that a current document is never
// rewritten.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace mirevak::workflows {

// The document text: two-space indentation and one line feed.
std::string document_text(const Json& document);

// Writes `document` at `relative` inside `root` (missing folders created)
// only when nothing exists there yet (a link counts as something), and
// records `relative` in `created`. The write is atomic, so an interrupted
// set-up never leaves half a file.
Status write_json_if_absent(const std::filesystem::path& root, std::string_view relative, const Json& document,
                            std::vector<std::string>& created);

// Replaces the document at `relative` inside `root` atomically with
// `document`'s text (base::write_file_within: reached by descriptors, a
// link at its name followed only inside the project).
Status write_json_document(const std::filesystem::path& root, std::string_view relative, const Json& document);
// The same with a document's text.
Status write_project_document(const std::filesystem::path& root, std::string_view relative, std::string_view text);

// Whether anything stands at `relative` inside `root` (a link counts as
// something; reached by descriptors, base::entry_status_within). A place
// that cannot be reached counts as nothing.
bool entry_exists(const std::filesystem::path& root, std::string_view relative);

// The whole text of a document, read as start-up files are read (not
// blocking, a regular file only, at most base::kProjectDocumentLimit
// bytes); Io errors for a file that cannot be read or is not UTF-8.
Result<std::string> read_document_text(const std::filesystem::path& file);
// The document at `relative` inside `root`, reached by descriptors
// (base::open_file_within) and read as read_document_text reads; nothing
// when it is missing. A document that cannot be read is named by
// `relative`, with the projects' refusal for one too large, not UTF-8 or
// not a file.
Result<std::optional<std::string>> read_project_document(const std::filesystem::path& root, std::string_view relative);
// `text` when it is UTF-8, else the Io error naming `file`.
Result<std::string> checked_document_text(std::string text, const std::filesystem::path& file);

// Document text as a JSON value (a repeated key keeps its first place and
// its last value); nothing when it is not JSON.
std::optional<Json> parse_document_value(std::string_view text);

// The same, with text that is not JSON a Json error naming `shown_path`.
Result<Json> parse_document(std::string_view text, const std::string& shown_path);

// Reads the project document at `relative` (base::checked_join_for_reading):
// nothing when there is no file or it does not hold a JSON object; the
// error of read_project_document when it cannot be read, and the
// containment refusal when it lies outside the project.
Result<std::optional<Json>> read_json_object_file(const std::filesystem::path& root, std::string_view relative);

// Makes `document[name]` equal `value`; for an object value, member by
// member one level deep, keeping members `value` does not name.
bool merge_json_member(Json& document, std::string_view name, Json value);

// Adds `value` under `name` when missing; for an object value, adds the
// inner members that are missing and never changes existing ones.
bool fill_missing_json_member(Json& document, std::string_view name, Json value);

}  // namespace mirevak::workflows
