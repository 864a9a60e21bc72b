/*
 * Builds the errors codecs return for a node that does not fit: describe words the value found,
 * and the node's start is kept as the position.
 */
#include "records/codec.h"

#include <cmath>

#include <fmt/format.h>

namespace mirevak::records {

namespace {
std::string float_text(double v) {
  // Whole values below 1e16 in magnitude keep one decimal, so 3.0 shows as `3.0`, distinct from
  // the integer `3`.
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e16) return fmt::format("{:.1f}", v);
  return fmt::format("{}", v);
}
}  // namespace

std::string describe(const Node& n) {
  switch (n.kind) {
    case Node::Kind::Null: return "null";
    case Node::Kind::Bool: return n.boolean ? "boolean `true`" : "boolean `false`";
    case Node::Kind::Int: return "integer `" + std::to_string(n.i64) + "`";
    case Node::Kind::UInt: return "integer `" + std::to_string(n.u64) + "`";
    case Node::Kind::Float: return "floating point `" + float_text(n.f64) + "`";
    case Node::Kind::String: return "string " + json::dump_compact(Json(n.string));
    case Node::Kind::Array: return "sequence";
    case Node::Kind::Object: return "map";
  }
  return "value";
}

Error type_error(const Node& n, std::string_view expected) {
  return Error{"invalid type: " + describe(n) + ", expected " + std::string(expected), n.start};
}

// For a number of the right kind but out of range: 300 read as u8 gives "invalid value: integer
// `300`, expected u8".
Error invalid_value(const Node& n, std::string_view expected) {
  return Error{"invalid value: " + describe(n) + ", expected " + std::string(expected), n.start};
}

}  // namespace mirevak::records
