#pragma once
// The wire form of the values that cross the page's bridge, described as
// JSON for the page's type checker. Every type with a codec has a
// description; a record's comes from its field list (record.h), so it cannot
// drift from the record's reader and writer.
//
// A type is described as one of
//   "string", "boolean", "json" (any value), "null" (no value),
//   "i8" … "i64", "u8" … "u64", "f32", "f64",
//   {"optional": T}, {"list": T}, {"map": T} (text keys), {"oneOf": [T, …]},
//   {"record": "<name>"}
// and every record met on the way is kept under its name with its fields in
// declaration order, each as
//   {"key": …, "type": T, "presence": "required" | "optional" | "defaulted",
//    "alternatives": [second spellings read too],
//    "read": false (never read), "written": "never" | "notNull" (left out
//    when null) | "sometimes" (left out by a rule of the record)}
// where the last three are there only when they apply.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "records/record.h"

namespace mirevak::records {

class WireSchema;

// Specialised per type: static Json describe(WireSchema&).
template <class T, class Enable = void>
struct WireType;

class WireSchema {
 public:
  template <class T>
  Json type() {
    return WireType<T>::describe(*this);
  }

  // Describes a record's fields the first time it is met; answers the
  // reference to it.
  template <IsRecord R>
  Json record();

  // The records met so far, by name: {"fields": [...]}.
  const std::map<std::string, Json>& records() const { return records_; }
  // Names that two different record types both carry.
  const std::vector<std::string>& conflicts() const { return conflicts_; }

 private:
  // Whether the record still has to be described; notes a second type under
  // a name already taken.
  bool meet(std::string_view name, const void* identity);
  void keep(std::string_view name, Json fields);

  std::map<std::string, const void*> identities_;
  std::map<std::string, Json> records_;
  std::vector<std::string> conflicts_;
};

namespace detail {

Json field_shape(std::string_view key, Json type, Presence presence, std::string_view alias, bool reads,
                 std::string_view written);

template <class F>
std::string_view written_name(const F& f) {
  if (!f.writes) return "never";
  if (f.skip_write) return "sometimes";
  if (f.omit_empty) return "notNull";
  return "always";
}

}  // namespace detail

template <IsRecord R>
Json WireSchema::record() {
  constexpr std::string_view name = RecordInfo<R>::name;
  if (meet(name, &RecordInfo<R>::name)) {
    Json fields = Json::array();
    detail::for_each_field<R>([&](const auto& f) {
      using Member = typename std::remove_cvref_t<decltype(f)>::Member;
      // A field with a codec of its own may take any form.
      Json described = f.read_fn || f.write_fn ? Json("json") : type<Member>();
      fields.push_back(
          detail::field_shape(f.key, std::move(described), f.presence, f.alias, f.reads, detail::written_name(f)));
    });
    keep(name, std::move(fields));
  }
  return Json{{"record", name}};
}

template <>
struct WireType<void> {
  static Json describe(WireSchema&) { return "null"; }
};
template <>
struct WireType<std::string> {
  static Json describe(WireSchema&) { return "string"; }
};
template <>
struct WireType<bool> {
  static Json describe(WireSchema&) { return "boolean"; }
};
template <>
struct WireType<Json> {
  static Json describe(WireSchema&) { return "json"; }
};
// Numbers by the names their readers use ("u32", "f64").
template <class T>
struct WireType<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
  static Json describe(WireSchema&) { return Codec<T>::expected(); }
};
template <class T>
struct WireType<std::optional<T>> {
  static Json describe(WireSchema& s) { return Json{{"optional", s.type<T>()}}; }
};
template <class T>
struct WireType<std::vector<T>> {
  static Json describe(WireSchema& s) { return Json{{"list", s.type<T>()}}; }
};
template <class T>
struct WireType<std::map<std::string, T>> {
  static Json describe(WireSchema& s) { return Json{{"map", s.type<T>()}}; }
};
template <IsRecord R>
struct WireType<R> {
  static Json describe(WireSchema& s) { return s.record<R>(); }
};

}  // namespace mirevak::records
