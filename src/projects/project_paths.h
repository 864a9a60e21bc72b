#pragma once
// Project-relative path texts ("分镜/EP01.json", ".mirevak/project.json")
// and the file-system paths inside a project folder. These functions are
// the containment gate of the project commands: a text that would lead
// outside the project folder is refused with kOutsideProjectText before
// anything touches the disk.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/checked_join.h"
#include "base/error.h"

namespace mirevak::projects {

using base::kOutsideProjectText;
using base::normalize_relative_path;
using base::outside_project_error;

// The canonical absolute form (links resolved; the entry must exist); Io
// error naming the path as given.
Result<std::filesystem::path> canonicalize_path(const std::filesystem::path& path);

// The project's checked join (base::checked_join): folders on the way
// resolved and kept inside the project, the final name not followed.
Result<std::filesystem::path> join_within_project(const std::filesystem::path& root, std::string_view text);

// The canonical form of `path`, which must exist and lie within the
// canonical root after every link is followed.
Result<std::filesystem::path> ensure_path_in_project(const std::filesystem::path& root,
                                                     const std::filesystem::path& path);

// join_within_project, then ensure_path_in_project.
Result<std::filesystem::path> join_and_check_in_project(const std::filesystem::path& root, std::string_view text);

// The "/"-separated text of `path` below `root` ("" for the root).
Result<std::string> relative_path_in_project(const std::filesystem::path& root, const std::filesystem::path& path);

// The canonical path of an existing entry of the project. A missing entry
// of the current redraw layout is looked up once at its older place.
Result<std::filesystem::path> resolve_workspace_path(const std::filesystem::path& root, std::string_view text);

// The older place to try for a missing workspace text (normalised), if any.
std::optional<std::string> legacy_workspace_alias(std::string_view normalized);

// A path's text with bytes that are not UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// Windows extended-length prefixes removed ("\\?\UNC\s\a" -> "\\s\a",
// "\\?\C:\a" -> "C:\a"); every other text unchanged.
std::string simplify_windows_path(const std::filesystem::path& path);

// Appends "\n" to a non-empty buffer that does not end with one.
void ensure_trailing_newline(std::string& buffer);

// The first letters of the first two words, upper-cased; "WF" without words.
std::string initials_label(std::string_view name);

bool is_minimax_h3_model(std::string_view model);

}  // namespace mirevak::projects
