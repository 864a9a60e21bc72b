#include "base/json_text.h"

#include <charconv>

#include "base/text.h"

namespace mirevak::json {

namespace {

template <class Integer>
void append_integer(std::string& out, Integer value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void append_by_serializer(std::string& out, const Json& value) {
  nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                                            Json::error_handler_t::replace);
  writer.dump(value, false, false, 0);
}

// The escape of a byte below 0x20, a quotation mark or a backslash, as the
// serializer writes it (lower-case hexadecimal digits).
void append_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default: {
      constexpr char kHex[] = "0123456789abcdef";
      const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]};
      out.append(escaped, sizeof escaped);
    }
  }
}

}  // namespace

void append_compact(std::string& out, const Json& value) {
  // The kinds that answers and ids are made of most often are written here;
  // the serializer (with its locale look-up and buffer) does the rest.
  switch (value.type()) {
    case Json::value_t::null: out += "null"; return;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case Json::value_t::number_integer: append_integer(out, value.get<Json::number_integer_t>()); return;
    case Json::value_t::number_unsigned: append_integer(out, value.get<Json::number_unsigned_t>()); return;
    case Json::value_t::string: append_string(out, value.get_ref<const std::string&>()); return;
    case Json::value_t::binary:
      if (is_prewritten(value)) {
        out += prewritten_text(value);
        return;
      }
      break;
    default: break;
  }
  append_by_serializer(out, value);
}

void append_string(std::string& out, std::string_view text) {
  // Valid UTF-8 is copied in runs between the bytes that need escaping;
  // text that is not is left to the serializer, which replaces the bad
  // sequences as it always has.
  const std::size_t start_size = out.size();
  out.push_back('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const base::CodePoint cp = base::decode_at(text, i);
      if (!cp.valid) {
        out.resize(start_size);
        append_by_serializer(out, Json(std::string(text)));
        return;
      }
      i += cp.size;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    out.append(text.data() + run, i - run);
    append_escape(out, c);
    run = ++i;
  }
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

}  // namespace mirevak::json
