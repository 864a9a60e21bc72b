#pragma once
// Where each kind of file of a drama or redraw project lives, as fixed
// (key, path) tables: every workflow document that names a location takes
// it from here, so that all of them agree. A project uses Chinese or
// English folder names (its path language); each table has a part shared by
// both layouts and a part with one column per layout.

#include <optional>
#include <string_view>

#include "base/json.h"

namespace mirevak::projects {

enum class PathLanguage { Chinese, English };

// "zh"/"en", or a text starting "zh-"/"en-", trimmed and ASCII case
// ignored ("zh-CN", " EN ", "en-GB"); nothing for anything else.
std::optional<PathLanguage> parse_path_language(std::string_view text);

struct PathRow {
  std::string_view key, path;
};

// A JSON object with one string member per row, in row order.
Json paths_from_table(std::initializer_list<PathRow> rows);

// The shared part first, then the chosen layout's column: 57, 40 and 35
// members.
Json drama_project_paths(bool english);
Json drama_path_rules(bool english);
Json redraw_project_paths(bool english);

}  // namespace mirevak::projects
