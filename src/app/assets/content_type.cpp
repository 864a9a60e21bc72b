/*
 * Picks a content type by isolating the last name of a path, lowercasing what follows its last dot
 * and looking that up in a small table.
 */
#include "app/assets/content_type.h"

#include <array>
#include <string>
#include <utility>

#include "base/ascii.h"

namespace mirevak::app {

namespace {

// One constant serves both the table and is_script_content_type, whose comparison is exact, so
// "js" and "mjs" files cannot drift away from what counts as script.
constexpr std::string_view kScriptType = "text/javascript";

// The extensions must be lowercase, because the lookup lowercases only the path's side. Keep the
// array size equal to the number of rows: a spare element would be an empty pair, and a name
// ending in a dot would then match it and get an empty type.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kTypes{{
    {"html", "text/html"},        {"htm", "text/html"},         {"js", kScriptType},         {"mjs", kScriptType},
    {"css", "text/css"},          {"json", "application/json"}, {"map", "application/json"}, {"txt", "text/plain"},
    {"svg", "image/svg+xml"},     {"png", "image/png"},         {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},         {"webp", "image/webp"},       {"avif", "image/avif"},      {"ico", "image/x-icon"},
    {"woff", "font/woff"},        {"woff2", "font/woff2"},      {"ttf", "font/ttf"},         {"otf", "font/otf"},
    {"wasm", "application/wasm"}, {"mp4", "video/mp4"},         {"webm", "video/webm"},      {"mp3", "audio/mpeg"},
}};

}  // namespace

std::string_view content_type_for_path(std::string_view path) {
  const auto slash = path.find_last_of('/');
  // Cutting at the slash first keeps a dot in a folder name out of the search: "/v1.2/readme" has
  // no extension.
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  // A name whose only dot comes first, such as ".html", counts as having no extension.
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  const std::string extension = base::ascii_lowercase(name.substr(dot + 1));
  for (const auto& [ext, type] : kTypes) {
    if (ext == extension) return type;
  }
  return "application/octet-stream";
}

bool is_script_content_type(std::string_view content_type) { return content_type == kScriptType; }

}  // namespace mirevak::app
