#pragma once
// How one value of a C++ type is read from a JSON node and written back.
// Records, lists, maps, optionals, texts, numbers and raw JSON values each
// have a codec; a record type gets one through its RecordInfo (record.h).

#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/json.h"
#include "base/json_text.h"

namespace mirevak::records {

using json::Error;
using json::Node;
using ReadStatus = std::optional<Error>;  // nullopt = read fine

// The reader's words for a value of the wrong kind.
std::string describe(const Node& node);
Error type_error(const Node& node, std::string_view expected);
Error invalid_value(const Node& node, std::string_view expected);

template <class T, class Enable = void>
struct Codec;  // read(const Node&, T&) -> ReadStatus; write(const T&) -> Json; expected()

// Appends the compact JSON text of Codec<T>::write(v), byte for byte, to
// `out`: a codec that can write its text itself (append) builds no value on
// the way, so a long list of records costs no tree of values.
template <class T>
void append_text(std::string& out, const T& v);

template <>
struct Codec<std::string> {
  static ReadStatus read(const Node& n, std::string& out) {
    if (n.kind != Node::Kind::String) return type_error(n, expected());
    out = n.string;
    return std::nullopt;
  }
  static Json write(const std::string& v) { return v; }
  static void append(std::string& out, const std::string& v) { json::append_string(out, v); }
  static std::string expected() { return "a string"; }
};

template <>
struct Codec<bool> {
  static ReadStatus read(const Node& n, bool& out) {
    if (n.kind != Node::Kind::Bool) return type_error(n, expected());
    out = n.boolean;
    return std::nullopt;
  }
  static Json write(bool v) { return v; }
  static void append(std::string& out, bool v) { out += v ? "true" : "false"; }
  static std::string expected() { return "a boolean"; }
};

template <class T>
std::string integer_name() {
  return std::string(std::is_signed_v<T> ? "i" : "u") + std::to_string(sizeof(T) * 8);
}

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static ReadStatus read(const Node& n, T& out) {
    if (n.kind == Node::Kind::UInt) {
      if (n.u64 > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return invalid_value(n, expected());
      out = static_cast<T>(n.u64);
      return std::nullopt;
    }
    if (n.kind == Node::Kind::Int) {
      if constexpr (std::is_unsigned_v<T>) {
        return invalid_value(n, expected());
      } else {
        if (n.i64 < static_cast<std::int64_t>(std::numeric_limits<T>::min())) return invalid_value(n, expected());
        out = static_cast<T>(n.i64);
        return std::nullopt;
      }
    }
    return type_error(n, expected());
  }
  static Json write(T v) { return v; }
  static void append(std::string& out, T v) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
  }
  static std::string expected() { return integer_name<T>(); }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static ReadStatus read(const Node& n, T& out) {
    switch (n.kind) {
      case Node::Kind::Float: out = static_cast<T>(n.f64); return std::nullopt;
      case Node::Kind::Int: out = static_cast<T>(n.i64); return std::nullopt;
      case Node::Kind::UInt: out = static_cast<T>(n.u64); return std::nullopt;
      default: return type_error(n, expected());
    }
  }
  static Json write(T v) { return static_cast<double>(v); }
  static std::string expected() { return sizeof(T) == 4 ? "f32" : "f64"; }
};

// Any JSON value, taken as it is (null included).
template <>
struct Codec<Json> {
  static constexpr bool accepts_null = true;
  static ReadStatus read(const Node& n, Json& out) {
    out = json::to_value(n);
    return std::nullopt;
  }
  static Json write(const Json& v) { return v; }
  static std::string expected() { return "any valid JSON value"; }
};

template <class T>
struct Codec<std::optional<T>> {
  static constexpr bool accepts_null = true;
  static ReadStatus read(const Node& n, std::optional<T>& out) {
    if (n.is_null()) {
      out.reset();
      return std::nullopt;
    }
    T value{};
    if (auto err = Codec<T>::read(n, value)) return err;
    out = std::move(value);
    return std::nullopt;
  }
  static Json write(const std::optional<T>& v) { return v ? Codec<T>::write(*v) : Json(nullptr); }
  static void append(std::string& out, const std::optional<T>& v) {
    if (v)
      append_text(out, *v);
    else
      out += "null";
  }
  static std::string expected() { return Codec<T>::expected(); }
};

template <class T>
struct Codec<std::vector<T>> {
  static ReadStatus read(const Node& n, std::vector<T>& out) {
    if (n.kind != Node::Kind::Array) return type_error(n, expected());
    out.clear();
    out.reserve(n.items.size());
    for (const auto& item : n.items) {
      T value{};
      if (auto err = Codec<T>::read(item, value)) return err;
      out.push_back(std::move(value));
    }
    return std::nullopt;
  }
  static Json write(const std::vector<T>& v) {
    Json arr = Json::array();
    arr.get_ref<Json::array_t&>().reserve(v.size());
    for (const auto& item : v) arr.push_back(Codec<T>::write(item));
    return arr;
  }
  static void append(std::string& out, const std::vector<T>& v) {
    out.push_back('[');
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i > 0) out.push_back(',');
      append_text(out, v[i]);
    }
    out.push_back(']');
  }
  static std::string expected() { return "a sequence"; }
};

// A map: member names are data. A repeated name keeps its last value; the
// written members come in ascending byte order of their names.
template <class T>
struct Codec<std::map<std::string, T>> {
  static ReadStatus read(const Node& n, std::map<std::string, T>& out) {
    if (n.kind != Node::Kind::Object) return type_error(n, expected());
    out.clear();
    for (const auto& m : n.members) {
      T value{};
      if (auto err = Codec<T>::read(m.value, value)) return err;
      out.insert_or_assign(m.key, std::move(value));
    }
    return std::nullopt;
  }
  static Json write(const std::map<std::string, T>& v) {
    Json obj = Json::object();
    for (const auto& [k, item] : v) obj[k] = Codec<T>::write(item);
    return obj;
  }
  static std::string expected() { return "a map"; }
};

template <class T>
void append_text(std::string& out, const T& v) {
  if constexpr (requires { Codec<T>::append(out, v); })
    Codec<T>::append(out, v);
  else
    json::append_compact(out, Codec<T>::write(v));
}

template <class T, class = void>
struct accepts_null : std::false_type {};
template <class T>
struct accepts_null<T, std::void_t<decltype(Codec<T>::accepts_null)>> : std::bool_constant<Codec<T>::accepts_null> {};

}  // namespace mirevak::records
