#include "base/json.h"
#include "base/page_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include <unicode/utf8.h>

namespace mirevak::json {

std::string Error::text() const {
  if (!pos.known()) return message;
  return message + " at line " + std::to_string(pos.line) + " column " + std::to_string(pos.column);
}

namespace {

// Whether any byte of an 8-byte word ends a plain run inside a string: a
// quote, a backslash, a control byte or a byte of a multi-byte character.
bool word_has_special(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  return ((w & kHigh) | ((w - kOnes * 0x20) & ~w & kHigh) | has_zero(w ^ (kOnes * '"')) |
          has_zero(w ^ (kOnes * '\\'))) != 0;
}

// What a checking Reader tells of the values it reads: nothing.
struct NoEvents {};

// Builds nodes (kBuild) or only checks the text. Both modes take the same
// decisions and report the same errors: the check walks the text with one
// scratch node and copies no string, except keys when repeated keys are refused.
// A check may also hand each value it reads to `Events` (nlohmann's reading
// events, in document order), so that a value is built in the same pass.
template <bool kBuild, class Events = NoEvents>
class Reader {
  static constexpr bool kEvents = !std::is_same_v<Events, NoEvents>;
  static_assert(!(kBuild && kEvents), "a reader builds nodes or hands on events, not both");

 public:
  Reader(std::string_view text, int max_depth, bool refuse_duplicates = false)
      : s_(text), max_depth_(max_depth), refuse_duplicates_(refuse_duplicates) {}
  Reader(std::string_view text, int max_depth, Events& events) : s_(text), max_depth_(max_depth), events_(&events) {}

  Expected<Node> document() {
    Node node;
    if (!whole(node)) return tl::unexpected(error_);
    return node;
  }

  // The check: the first syntax error, else the first repeated key (when
  // refused), which is what reading and then looking for repeats reports.
  Expected<void> check() {
    Node scratch;
    if (!whole(scratch)) return tl::unexpected(error_);
    if (duplicate_) return tl::unexpected(std::move(*duplicate_));
    return {};
  }

 private:
  std::string_view s_;
  int max_depth_;
  bool refuse_duplicates_ = false;
  Events* events_ = nullptr;
  std::optional<Error> duplicate_;
  std::size_t values_ = 0;  // values and keys read so far
  std::size_t i_ = 0;
  std::uint32_t line_ = 1;
  std::size_t line_start_ = 0;
  Error error_;

  // Reads the one value of the text and refuses anything after it.
  bool whole(Node& node) {
    skip_ws();
    if (!value(node, 0)) return false;
    skip_ws();
    if (i_ < s_.size()) return fail_peek("trailing characters");
    return true;
  }

  // Where the next byte stands.
  Pos peek_pos() const { return Pos{line_, static_cast<std::uint32_t>(std::min(i_, s_.size()) - line_start_ + 1)}; }
  // Where the last consumed byte stands.
  Pos last_pos() const { return Pos{line_, static_cast<std::uint32_t>(i_ - line_start_)}; }

  Error peek_error(std::string msg) const {
    if (i_ >= s_.size()) return Error{std::move(msg), last_pos()};
    return Error{std::move(msg), peek_pos()};
  }
  bool fail_peek(std::string msg) {
    error_ = peek_error(std::move(msg));
    return false;
  }
  bool fail_here(std::string msg) {
    error_ = Error{std::move(msg), last_pos()};
    return false;
  }

  bool eof() const { return i_ >= s_.size(); }
  char peek() const { return s_[i_]; }
  void advance() {
    if (s_[i_] == '\n') {
      ++line_;
      line_start_ = i_ + 1;
    }
    ++i_;
  }

  void skip_ws() {
    while (!eof()) {
      char c = peek();
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
        advance();
      else
        break;
    }
  }

  // Counts one more value or key against the budget, before it is read.
  bool counted() {
    if (++values_ <= kMaxValues) return true;
    return fail_peek("value limit exceeded: more than " + std::to_string(kMaxValues) + " values");
  }

  bool value(Node& out, int depth) {
    if (eof()) return fail_here("EOF while parsing a value");
    if (!counted()) return false;
    out.start = peek_pos();
    char c = peek();
    switch (c) {
      case 'n': return ident("null", out, Node::Kind::Null) && scalar_read(out);
      case 't': out.boolean = true; return ident("true", out, Node::Kind::Bool) && scalar_read(out);
      case 'f': out.boolean = false; return ident("false", out, Node::Kind::Bool) && scalar_read(out);
      case '"': {
        out.kind = Node::Kind::String;
        std::string decoded;
        std::string* into = kBuild ? &out.string : kEvents ? &decoded : nullptr;
        if (!string(into)) return false;
        out.end = last_pos();
        if constexpr (kEvents) events_->string(decoded);
        return true;
      }
      case '[': return array(out, depth + 1);
      case '{': return object(out, depth + 1);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return number(out) && scalar_read(out);
        return fail_peek("expected value");
    }
  }

  // Hands a scalar other than a string on to the events.
  bool scalar_read(const Node& node) {
    if constexpr (kEvents) {
      switch (node.kind) {
        case Node::Kind::Null: events_->null(); break;
        case Node::Kind::Bool: events_->boolean(node.boolean); break;
        case Node::Kind::Int: events_->number_integer(node.i64); break;
        case Node::Kind::UInt: events_->number_unsigned(node.u64); break;
        case Node::Kind::Float: events_->number_float(node.f64, {}); break;
        default: break;
      }
    }
    return true;
  }

  // Tells the events that the array or object just read has ended.
  bool container_read(bool is_object) {
    if constexpr (kEvents) is_object ? events_->end_object() : events_->end_array();
    return true;
  }

  bool ident(std::string_view word, Node& out, Node::Kind kind) {
    for (char expected : word) {
      if (eof()) return fail_here("EOF while parsing a value");
      if (peek() != expected) return fail_peek("expected ident");
      advance();
    }
    out.kind = kind;
    out.end = last_pos();
    return true;
  }

  bool number(Node& out) {
    std::size_t begin = i_;
    bool negative = false;
    if (peek() == '-') {
      negative = true;
      advance();
    }
    if (eof()) return fail_here("EOF while parsing a value");
    if (peek() == '0') {
      advance();
      if (!eof() && peek() >= '0' && peek() <= '9') return fail_peek("invalid number");
    } else if (peek() >= '1' && peek() <= '9') {
      while (!eof() && peek() >= '0' && peek() <= '9') advance();
    } else {
      return fail_peek("invalid number");
    }
    bool is_float = false;
    if (!eof() && peek() == '.') {
      is_float = true;
      advance();
      if (eof()) return fail_here("EOF while parsing a value");
      if (!(peek() >= '0' && peek() <= '9')) return fail_peek("invalid number");
      while (!eof() && peek() >= '0' && peek() <= '9') advance();
    }
    if (!eof() && (peek() == 'e' || peek() == 'E')) {
      is_float = true;
      advance();
      if (!eof() && (peek() == '+' || peek() == '-')) advance();
      if (eof()) return fail_here("EOF while parsing a value");
      if (!(peek() >= '0' && peek() <= '9')) return fail_peek("invalid number");
      while (!eof() && peek() >= '0' && peek() <= '9') advance();
    }
    std::string_view digits = s_.substr(begin, i_ - begin);
    out.end = last_pos();
    const char* first = digits.data();
    const char* last = digits.data() + digits.size();
    if (!is_float) {
      if (negative) {
        std::int64_t v = 0;
        auto r = std::from_chars(first, last, v);
        if (r.ec == std::errc() && r.ptr == last) {
          out.kind = Node::Kind::Int;
          out.i64 = v;
          return true;
        }
      } else {
        std::uint64_t v = 0;
        auto r = std::from_chars(first, last, v);
        if (r.ec == std::errc() && r.ptr == last) {
          out.kind = Node::Kind::UInt;
          out.u64 = v;
          return true;
        }
      }
      // Integers beyond 64 bits are read as floats.
    }
    // strtod tells overflow (infinite) from underflow (zero), which from_chars does not.
    std::string copy(digits);
    double d = std::strtod(copy.c_str(), nullptr);
    if (!std::isfinite(d)) {
      error_ = Error{"number out of range", out.start};
      return false;
    }
    out.kind = Node::Kind::Float;
    out.f64 = d;
    return true;
  }

  static void append_utf8(std::string& out, std::uint32_t cp) {
    char bytes[U8_MAX_LENGTH];
    std::int32_t n = 0;
    U8_APPEND_UNSAFE(bytes, n, static_cast<UChar32>(cp));
    out.append(bytes, static_cast<std::size_t>(n));
  }

  bool hex4(std::uint32_t& out) {
    out = 0;
    for (int k = 0; k < 4; ++k) {
      if (eof()) return fail_here("EOF while parsing a string");
      char c = peek();
      std::uint32_t d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        return fail_peek("invalid escape");
      advance();
      out = out * 16 + d;
    }
    return true;
  }

  // Length of a valid UTF-8 sequence starting at `at`, or 0.
  std::size_t utf8_length(std::size_t at) const {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s_.data() + at);
    const auto available = static_cast<std::int32_t>(std::min<std::size_t>(s_.size() - at, U8_MAX_LENGTH));
    std::int32_t n = 0;
    UChar32 cp = 0;
    U8_NEXT(bytes, n, available, cp);
    return cp < 0 ? 0 : static_cast<std::size_t>(n);
  }

  // The end of the run from `at` of bytes that stand for themselves: ASCII
  // other than a quote, backslash or control byte, and valid UTF-8. Whole
  // words of plain ASCII are skipped at once.
  std::size_t plain_run(std::size_t at) const {
    while (true) {
      while (at + 8 <= s_.size()) {
        std::uint64_t w;
        std::memcpy(&w, s_.data() + at, 8);
        if (word_has_special(w)) break;
        at += 8;
      }
      if (at >= s_.size()) return at;
      unsigned char c = static_cast<unsigned char>(s_[at]);
      if (c >= 0x80) {
        std::size_t n = utf8_length(at);
        if (n == 0) return at;
        at += n;
      } else if (c == '"' || c == '\\' || c < 0x20) {
        return at;
      } else {
        ++at;
      }
    }
  }

  // Reads a string, decoded into `out` unless it is null. A string holds no
  // raw line break, so the position moves without looking for one.
  bool string(std::string* out) {
    advance();  // opening quote
    auto put = [out](char c) {
      if (out) *out += c;
    };
    while (true) {
      std::size_t run = plain_run(i_);
      if (out) out->append(s_.data() + i_, run - i_);
      i_ = run;
      if (eof()) return fail_here("EOF while parsing a string");
      unsigned char c = static_cast<unsigned char>(peek());
      if (c == '"') {
        advance();
        return true;
      }
      if (c < 0x20) return fail_peek("control character (\\u0000-\\u001F) found while parsing a string");
      if (c >= 0x80) return fail_peek("invalid unicode code point");
      // Escape sequence.
      advance();
      if (eof()) return fail_here("EOF while parsing a string");
      char e = peek();
      advance();
      switch (e) {
        case '"': put('"'); break;
        case '\\': put('\\'); break;
        case '/': put('/'); break;
        case 'b': put('\b'); break;
        case 'f': put('\f'); break;
        case 'n': put('\n'); break;
        case 'r': put('\r'); break;
        case 't': put('\t'); break;
        case 'u': {
          std::uint32_t cp;
          if (!hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_here("lone leading surrogate in hex escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i_ + 1 >= s_.size() || s_[i_] != '\\' || s_[i_ + 1] != 'u') {
              if (eof()) return fail_here("EOF while parsing a string");
              return fail_peek("unexpected end of hex escape");
            }
            advance();
            advance();
            std::uint32_t low;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail_here("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          if (out) append_utf8(*out, cp);
          break;
        }
        default: --i_; return fail_peek("invalid escape");
      }
    }
  }

  bool array(Node& out, int depth) {
    if (depth > max_depth_) return fail_peek("recursion limit exceeded");
    out.kind = Node::Kind::Array;
    advance();  // [
    if constexpr (kEvents) events_->start_array(0);
    skip_ws();
    if (eof()) return fail_here("EOF while parsing a list");
    if (peek() == ']') {
      advance();
      out.end = last_pos();
      return container_read(false);
    }
    while (true) {
      if constexpr (kBuild) {
        out.items.emplace_back();
        if (!value(out.items.back(), depth)) return false;
      } else {
        if (!value(out, depth)) return false;
      }
      skip_ws();
      if (eof()) return fail_here("EOF while parsing a list");
      char c = peek();
      if (c == ']') {
        advance();
        out.end = last_pos();
        return container_read(false);
      }
      if (c != ',') return fail_peek("expected `,` or `]`");
      advance();
      skip_ws();
      if (eof()) return fail_here("EOF while parsing a value");
      if (peek() == ']') return fail_peek("trailing comma");
    }
  }

  // What follows a key: the colon and the member's value.
  bool member_value(Node& out, int depth) {
    skip_ws();
    if (eof()) return fail_here("EOF while parsing an object");
    if (peek() != ':') return fail_peek("expected `:`");
    advance();
    skip_ws();
    return value(out, depth);
  }

  bool object(Node& out, int depth) {
    if (depth > max_depth_) return fail_peek("recursion limit exceeded");
    out.kind = Node::Kind::Object;
    advance();  // {
    if constexpr (kEvents) events_->start_object(0);
    skip_ws();
    if (eof()) return fail_here("EOF while parsing an object");
    if (peek() == '}') {
      advance();
      out.end = last_pos();
      return container_read(true);
    }
    // Only the check looks for repeats here; a built node keeps them.
    std::unordered_set<std::string> keys;
    while (true) {
      if (eof()) return fail_here("EOF while parsing an object");
      if (peek() != '"') return fail_peek("key must be a string");
      if (!counted()) return false;
      if constexpr (kBuild) {
        Node::Member member;
        if (!string(&member.key)) return false;
        member.key_end = last_pos();
        if (!member_value(member.value, depth)) return false;
        out.members.push_back(std::move(member));
      } else if constexpr (kEvents) {
        std::string key;
        if (!string(&key)) return false;
        events_->key(key);
        if (!member_value(out, depth)) return false;
      } else if (refuse_duplicates_ && !duplicate_) {
        std::string key;
        if (!string(&key)) return false;
        Pos key_end = last_pos();
        if (!keys.insert(key).second) duplicate_ = Error{"duplicate field `" + key + "`", key_end};
        if (!member_value(out, depth)) return false;
      } else {
        if (!string(nullptr)) return false;
        if (!member_value(out, depth)) return false;
      }
      skip_ws();
      if (eof()) return fail_here("EOF while parsing an object");
      char c = peek();
      if (c == '}') {
        advance();
        out.end = last_pos();
        return container_read(true);
      }
      if (c != ',') return fail_peek("expected `,` or `}`");
      advance();
      skip_ws();
      if (!eof() && peek() == '}') return fail_peek("trailing comma");
    }
  }
};

// Refuses the first key given twice inside any one object.
std::optional<Error> find_duplicate(const Node& node) {
  if (node.kind == Node::Kind::Array) {
    for (const auto& item : node.items)
      if (auto e = find_duplicate(item)) return e;
  } else if (node.kind == Node::Kind::Object) {
    std::unordered_set<std::string_view> seen;
    for (const auto& m : node.members) {
      if (!seen.insert(m.key).second) return Error{"duplicate field `" + m.key + "`", m.key_end};
      if (auto e = find_duplicate(m.value)) return e;
    }
  }
  return std::nullopt;
}

bool same_number(const Json& a, const Json& b) {
  bool af = a.is_number_float(), bf = b.is_number_float();
  if (af != bf) return false;
  if (af) return a.get<double>() == b.get<double>();
  bool au = a.is_number_unsigned(), bu = b.is_number_unsigned();
  if (au == bu)
    return au ? a.get<std::uint64_t>() == b.get<std::uint64_t>() : a.get<std::int64_t>() == b.get<std::int64_t>();
  // One signed, one unsigned: equal only when the signed one is non-negative.
  const Json& s = au ? b : a;
  const Json& u = au ? a : b;
  auto sv = s.get<std::int64_t>();
  return sv >= 0 && static_cast<std::uint64_t>(sv) == u.get<std::uint64_t>();
}

// Adds members to an object in document order; a repeated key keeps its
// first place and takes the last value, as the page's own JSON does. The
// object's own insertion looks for the key on every call, so a large object
// built through it costs quadratic time; this one keeps a hash index once
// the object is no longer small.
class MemberSlots {
 public:
  explicit MemberSlots(Json& object) : members_(object.get_ref<Json::object_t&>()) {}

  // The value slot for `key`, valid until the next call.
  Json& slot(std::string key) {
    constexpr std::size_t kIndexFrom = 16;
    if (index_.empty() && members_.size() < kIndexFrom) {
      for (auto& member : members_)
        if (member.first == key) return member.second;
    } else {
      if (index_.empty())
        for (std::size_t i = 0; i < members_.size(); ++i) index_.emplace(members_[i].first, i);
      auto [it, added] = index_.emplace(key, members_.size());
      if (!added) return members_[it->second].second;
    }
    return members_.emplace_back(std::move(key), nullptr).second;
  }

 private:
  Json::object_t::Container& members_;
  std::unordered_map<std::string, std::size_t> index_;
};

// The types nlohmann's reading events speak of.
struct SaxTypes {
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;
};

// Builds a value from nlohmann's reading events with MemberSlots, after our
// own reader has accepted the text.
class LastWinsBuilder : public SaxTypes {
 public:
  Json take() { return std::move(root_); }

  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(number_integer_t v) { return put(v); }
  bool number_unsigned(number_unsigned_t v) { return put(v); }
  bool number_float(number_float_t v, const string_t&) { return put(v); }
  bool string(string_t& v) { return put(std::move(v)); }
  bool binary(binary_t&) { return false; }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool key(string_t& k) {
    pending_ = &open_.back().slots->slot(std::move(k));
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  struct Open {
    Json* value;
    std::unique_ptr<MemberSlots> slots;  // objects only
  };

  Json* place(Json&& v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json& parent = *open_.back().value;
    if (parent.is_array()) {
      parent.get_ref<Json::array_t&>().push_back(std::move(v));
      return &parent.get_ref<Json::array_t&>().back();
    }
    *pending_ = std::move(v);
    return pending_;
  }
  bool put(Json&& v) {
    place(std::move(v));
    return true;
  }
  bool open(Json&& container) {
    Json* at = place(std::move(container));
    open_.push_back(Open{at, at->is_object() ? std::make_unique<MemberSlots>(*at) : nullptr});
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  Json root_;
  Json* pending_ = nullptr;
  std::vector<Open> open_;
};

// Looks for one member of the outermost object among the scalars before its
// first container, and stops there.
class LeadingMember : public SaxTypes {
 public:
  explicit LeadingMember(std::string_view key) : key_(key) {}
  Json found = nullptr;

  bool null() { return scalar(nullptr); }
  bool boolean(bool v) { return scalar(v); }
  bool number_integer(number_integer_t v) { return scalar(v); }
  bool number_unsigned(number_unsigned_t v) { return scalar(v); }
  bool number_float(number_float_t v, const string_t&) { return scalar(v); }
  bool string(string_t& v) { return scalar(v); }
  bool binary(binary_t&) { return false; }
  // Nested values are passed over (only their depth is kept), so that a
  // member after them is still found.
  bool start_object(std::size_t) { return enter(); }
  bool start_array(std::size_t) {
    if (depth_ == 0) return false;  // the text is not an object
    return enter();
  }
  bool key(string_t& k) {
    wanted_ = depth_ == 1 && k == key_;
    return true;
  }
  bool end_object() { return leave(); }
  bool end_array() { return leave(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  bool enter() {
    ++depth_;
    wanted_ = false;
    return true;
  }
  bool leave() {
    --depth_;
    wanted_ = false;
    return depth_ > 0;
  }
  bool scalar(Json v) {
    if (!wanted_ || depth_ != 1) return depth_ > 0;
    found = std::move(v);
    return false;
  }
  std::string_view key_;
  std::size_t depth_ = 0;
  bool wanted_ = false;
};

}  // namespace

Json leading_scalar_member(std::string_view text, std::string_view key) {
  LeadingMember reader(key);
  Json::sax_parse(text, &reader, Json::input_format_t::json, false, false);
  return reader.found;
}

Expected<Node> parse_node(std::string_view text, int max_depth) { return Reader<true>(text, max_depth).document(); }

Expected<void> check_node(std::string_view text, int max_depth) { return Reader<false>(text, max_depth).check(); }

Expected<void> check(std::string_view text) { return Reader<false>(text, kMaxDepth, true).check(); }

Expected<Json> parse(std::string_view text) {
  auto node = parse_node(text);
  if (!node) return tl::unexpected(node.error());
  if (auto dup = find_duplicate(*node)) return tl::unexpected(*dup);
  return to_value(*node);
}

Expected<Json> parse_last_wins(std::string_view text) {
  // One pass: the check that decides what is refused also builds the value.
  LastWinsBuilder builder;
  if (auto checked = Reader<false, LastWinsBuilder>(text, kMaxDepth, builder).check(); !checked)
    return tl::unexpected(checked.error());
  return builder.take();
}

Node to_node(const Json& value) {
  Node n;
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: n.kind = Node::Kind::Null; break;
    case Json::value_t::boolean:
      n.kind = Node::Kind::Bool;
      n.boolean = value.get<bool>();
      break;
    case Json::value_t::number_integer: {
      auto v = value.get<std::int64_t>();
      if (v >= 0) {
        n.kind = Node::Kind::UInt;
        n.u64 = static_cast<std::uint64_t>(v);
      } else {
        n.kind = Node::Kind::Int;
        n.i64 = v;
      }
      break;
    }
    case Json::value_t::number_unsigned:
      n.kind = Node::Kind::UInt;
      n.u64 = value.get<std::uint64_t>();
      break;
    case Json::value_t::number_float:
      n.kind = Node::Kind::Float;
      n.f64 = value.get<double>();
      break;
    case Json::value_t::string:
      n.kind = Node::Kind::String;
      n.string = value.get_ref<const std::string&>();
      break;
    case Json::value_t::binary: n.kind = Node::Kind::Null; break;
    case Json::value_t::array:
      n.kind = Node::Kind::Array;
      n.items.reserve(value.size());
      for (const auto& item : value) n.items.push_back(to_node(item));
      break;
    case Json::value_t::object:
      n.kind = Node::Kind::Object;
      n.members.reserve(value.size());
      for (const auto& [k, v] : value.items()) n.members.push_back(Node::Member{k, {}, to_node(v)});
      break;
  }
  return n;
}

Json to_value(const Node& node) {
  switch (node.kind) {
    case Node::Kind::Null: return nullptr;
    case Node::Kind::Bool: return node.boolean;
    case Node::Kind::Int: return node.i64;
    case Node::Kind::UInt: return node.u64;
    case Node::Kind::Float: return node.f64;
    case Node::Kind::String: return node.string;
    case Node::Kind::Array: {
      Json arr = Json::array();
      for (const auto& item : node.items) arr.push_back(to_value(item));
      return arr;
    }
    case Node::Kind::Object: {
      Json obj = Json::object();
      MemberSlots slots(obj);
      for (const auto& m : node.members) slots.slot(m.key) = to_value(m.value);
      return obj;
    }
  }
  return nullptr;
}

namespace {
constexpr std::uint8_t kPrewrittenSubtype = 0x7a;
}  // namespace

Json prewritten(std::string_view compact_text) {
  return Json::binary(Json::binary_t::container_type(compact_text.begin(), compact_text.end()), kPrewrittenSubtype);
}

bool is_prewritten(const Json& value) {
  return value.is_binary() && value.get_binary().has_subtype() && value.get_binary().subtype() == kPrewrittenSubtype;
}

std::string_view prewritten_text(const Json& value) {
  if (!is_prewritten(value)) return {};
  const auto& bytes = value.get_binary();
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

Json read_prewritten(Json value) {
  if (!is_prewritten(value)) return value;
  return Json::parse(prewritten_text(value));
}

std::string dump_compact(const Json& value) {
  if (is_prewritten(value)) return std::string(prewritten_text(value));
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string dump_pretty(const Json& value) { return value.dump(2, ' ', false, Json::error_handler_t::replace); }

bool swap_remove(Json& object, std::string_view key) {
  if (!object.is_object()) return false;
  auto& members = object.get_ref<Json::object_t&>();
  std::size_t n = members.size(), found = n;
  auto at = [&](std::size_t i) -> Json::object_t::value_type& {
    return *(members.begin() + static_cast<std::ptrdiff_t>(i));
  };
  for (std::size_t i = 0; i < n; ++i)
    if (at(i).first == key) found = i;
  if (found == n) return false;
  // ordered_map keeps its keys const, so the object is rebuilt in the new order.
  Json rebuilt = Json::object();
  auto& out = rebuilt.get_ref<Json::object_t&>();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    std::size_t from = (i == found) ? n - 1 : i;
    out.emplace(at(from).first, std::move(at(from).second));
  }
  object = std::move(rebuilt);
  return true;
}

bool deep_equal(const Json& a, const Json& b) {
  if (a.is_number() && b.is_number()) return same_number(a, b);
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!deep_equal(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (const auto& [k, v] : a.items()) {
      auto it = b.find(k);
      if (it == b.end() || !deep_equal(v, *it)) return false;
    }
    return true;
  }
  return a == b;
}

}  // namespace mirevak::json
