#pragma once
// JSON values and text. Values are nlohmann ordered_json (insertion order
// kept); text is read by our own strict reader so that duplicate keys, a
// byte-order mark and trailing text are refused and integer and float kinds
// stay apart, and so that record readers can report "at line L column C".

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace mirevak {

using Json = nlohmann::ordered_json;

namespace json {

// A position in JSON text, 1-based line; column counts bytes on the line.
struct Pos {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  bool known() const { return line != 0; }
};

// A reading error: the reader's message and, for text, where it happened.
struct Error {
  std::string message;
  Pos pos;
  // The message, followed by " at line L column C" when the position is known.
  std::string text() const;
};

template <class T>
using Expected = tl::expected<T, Error>;

// A parsed JSON value that remembers where it stood in the text and keeps
// every member of an object in document order, repeated keys included. Record
// readers work on nodes so that they can report positions and repeated keys.
struct Node {
  enum class Kind : std::uint8_t { Null, Bool, Int, UInt, Float, String, Array, Object };
  struct Member;

  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t i64 = 0;
  std::uint64_t u64 = 0;
  double f64 = 0;
  std::string string;
  std::vector<Node> items;      // Array
  std::vector<Member> members;  // Object, in document order
  Pos start;                    // first character of the value
  Pos end;                      // last character (the closing bracket of a container)

  bool is_null() const { return kind == Kind::Null; }
};

struct Node::Member {
  std::string key;
  Pos key_end;  // the closing quotation mark of the key
  Node value;
};

// How deep values may nest before the reader gives up.
constexpr int kMaxDepth = 128;
// How many values (an object's keys counted too) one text may hold before
// the reader gives up. What a text is read into costs many times its text
// ("0," becomes a 16-byte value or a 128-byte node), so the count, not the
// text's length, bounds what reading costs: a dense array of a few MiB is
// refused as soon as reading passes the count instead of being built into
// GiB. The documents and requests the program writes or is sent hold far
// fewer.
constexpr std::size_t kMaxValues = std::size_t{1} << 20;
// Record readers skip unknown values of any depth, so they read text with a
// far larger limit; the nodes are still built on the stack, so it has one.
constexpr int kRecordMaxDepth = 1024;

// Reads JSON text into nodes. Refuses a byte-order mark and trailing text;
// repeated keys are kept (the record reader decides about them).
Expected<Node> parse_node(std::string_view text, int max_depth = kMaxDepth);

// Reads JSON text into a value, refusing repeated keys as well.
Expected<Json> parse(std::string_view text);

// Reads JSON text by the rules of parse_node, except that a repeated key
// keeps its first place and its last value, as the page's own JSON does.
// Builds no nodes: time and memory stay linear in the text, however many
// members or items it holds.
Expected<Json> parse_last_wins(std::string_view text);

// Checks JSON text without building anything: the same decisions and the
// same error as parse_node and parse, for callers that only need to know the
// text is well formed.
Expected<void> check_node(std::string_view text, int max_depth = kMaxDepth);
Expected<void> check(std::string_view text);

// Converts between nodes and values. A value converted to a node has no
// positions; a node with repeated keys keeps the last value of each.
Node to_node(const Json& value);
Json to_value(const Node& node);

// A value whose compact text is already written: an answer written straight
// from its records, without a tree of values. It travels as a Json of a kind
// of its own (binary, with a subtype of its own) that dump_compact and
// append_compact (json_text.h) write as the text it holds; anything else that
// needs the value reads it back with read_prewritten. Only whole values are
// prewritten: one inside another value is not written as its text.
Json prewritten(std::string_view compact_text);
bool is_prewritten(const Json& value);
// The text of a prewritten value (empty for any other value).
std::string_view prewritten_text(const Json& value);
// The tree of a prewritten value; any other value as it is.
Json read_prewritten(Json value);

// Writers: UTF-8 written as is, only what JSON needs escaped.
std::string dump_compact(const Json& value);
// Two-space indentation, ": " between key and value, no trailing newline.
std::string dump_pretty(const Json& value);

// Removes a member the way a swap-remove does: the last member takes the
// removed one's place. Answers whether the key was there.
bool swap_remove(Json& object, std::string_view key);

// Deep equality that keeps integer and float apart (200 != 200.0) while an
// unsigned and a signed integer of the same value are equal.
bool deep_equal(const Json& a, const Json& b);

}  // namespace json
}  // namespace mirevak
