#include "agent/operation_steps.h"

#include "base/text.h"

namespace mirevak::agent {

namespace {

bool is_word_char(const base::CodePoint& cp) { return cp.valid && base::is_alphanumeric(cp.value); }

std::string upper_first(std::string_view text, const base::CodePoint& first) {
  return base::to_upper(text.substr(first.offset, first.size));
}

}  // namespace

std::string sanitize_project_name_chars(std::string_view name) {
  std::string out;
  base::for_each_code_point(name, [&](const base::CodePoint& cp) {
    const char32_t c = cp.value;
    if (cp.valid && (is_word_char(cp) || c == U' ' || c == U'-' || c == U'_')) {
      out.append(name.substr(cp.offset, cp.size));
    } else {
      out.push_back('-');
    }
  });
  return out;
}

std::optional<std::string> capitalize_dash_piece(std::string_view piece) {
  if (piece.empty()) return std::nullopt;
  const auto first = base::decode_at(piece, 0);
  return upper_first(piece, first) + std::string(piece.substr(first.size));
}

std::string join_dash_parts(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '-') continue;
    if (auto piece = capitalize_dash_piece(text.substr(start, i - start))) {
      if (!out.empty()) out += ' ';
      out += *piece;
    }
    start = i + 1;
  }
  return out;
}

std::string word_initials(std::string_view text, std::size_t limit) {
  std::string out;
  std::size_t words = 0;
  bool in_word = false;
  base::for_each_code_point(text, [&](const base::CodePoint& cp) {
    if (!is_word_char(cp)) {
      in_word = false;
      return;
    }
    if (!in_word && words < limit) {
      out += upper_first(text, cp);
      ++words;
    }
    in_word = true;
  });
  return out;
}

std::set<std::string> job_id_set(const std::vector<std::string>& job_ids) { return {job_ids.begin(), job_ids.end()}; }

std::string json_value_to_text(const Json& value) {
  return value.is_string() ? value.get<std::string>() : json::dump_compact(value);
}

std::vector<std::string> content_item_texts(const Json& items) {
  std::vector<std::string> texts;
  if (!items.is_array()) return texts;
  for (const auto& item : items) texts.push_back(json_value_to_text(item));
  return texts;
}

bool json_set_member(Json& object, std::string_view name, Json value) {
  auto it = object.find(name);
  if (it != object.end()) {
    if (json::deep_equal(*it, value)) return false;
    *it = std::move(value);
    return true;
  }
  object[std::string(name)] = std::move(value);
  return true;
}

bool json_set_string_member(Json& object, std::string_view name, std::string_view text) {
  return json_set_member(object, name, Json(std::string(text)));
}

bool json_set_workflow_member(Json& object, std::string_view name, std::string_view text) {
  auto it = object.find("workflow");
  if (it == object.end()) {
    object["workflow"] = Json::object();
    it = object.find("workflow");
  } else if (!it->is_object()) {
    *it = Json::object();
  }
  return json_set_string_member(*it, name, text);
}

}  // namespace mirevak::agent
