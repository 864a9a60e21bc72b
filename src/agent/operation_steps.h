#pragma once
// Small text and JSON steps that operations of other subsystems run in the
// middle of their work: project names, titles from dashed names, initials,
// the texts of content items, and the JSON object editors of the project
// document writers. Pure functions; they keep the order of their input.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace mirevak::agent {

// ASCII letters and digits, other Alphabetic or Numeric characters, " ",
// "-" and "_" stay; every other character becomes one "-".
std::string sanitize_project_name_chars(std::string_view name);

// The first character upper-cased (full mapping, "ß" gives "SS"), the rest
// unchanged; none for an empty piece.
std::optional<std::string> capitalize_dash_piece(std::string_view piece);
// The capitalised pieces between "-" joined with one blank.
std::string join_dash_parts(std::string_view text);

// The upper-cased first characters of the first `limit` words (runs of
// alphanumeric characters).
std::string word_initials(std::string_view text, std::size_t limit);

std::set<std::string> job_id_set(const std::vector<std::string>& job_ids);

// A JSON string's content, or any other value's compact text.
std::string json_value_to_text(const Json& value);
// One text per element of a JSON array (nothing for another value).
std::vector<std::string> content_item_texts(const Json& items);

// Sets a member unless it already holds an equal value; answers whether the
// object changed. A new member goes to the end, a replaced one keeps its place.
bool json_set_member(Json& object, std::string_view name, Json value);
bool json_set_string_member(Json& object, std::string_view name, std::string_view text);
// The same on the object's "workflow" member, made an object when it is not one.
bool json_set_workflow_member(Json& object, std::string_view name, std::string_view text);

}  // namespace mirevak::agent
