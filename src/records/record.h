#pragma once
// Declarative records. A record is a plain struct plus one field list, from
// which both its reader and its writer are made:
//
//   struct AppProject { std::string id, name, path; };
//   template <> struct RecordInfo<AppProject> {
//     static constexpr std::string_view name = "AppProject";
//     static constexpr auto fields = std::tuple{
//         required("id", &AppProject::id), required("name", &AppProject::name),
//         required("path", &AppProject::path)};
//   };
//
// A record reads from an object (keys matched byte for byte, unknown keys
// skipped, a listed key given twice refused) or from an array of its read
// fields in declaration order; it writes an object in declaration order.
//
// A record that carries another one whole lists the held record's members as
// its own keys: required("method", &TurnEvent::message, &AgentEvent::method).

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "records/codec.h"

namespace mirevak::records {

enum class Presence : std::uint8_t {
  Required,   // the key must be present
  Optional,   // absent or null reads as empty
  Defaulted,  // absent takes the default; null only when the type takes null
};

// H is the record that owns the member: R itself, or a record R holds.
template <class R, class M, class H = R>
struct Field {
  using Record = R;
  using Member = M;

  std::string_view key;
  M H::*member = nullptr;
  Presence presence = Presence::Required;
  std::string_view alias{};
  bool reads = true;
  bool writes = true;
  bool omit_empty = false;        // an empty optional is left out instead of written as null
  M (*make_default)() = nullptr;  // for Defaulted fields whose default is not M{}
  bool (*skip_write)(const M&) = nullptr;
  ReadStatus (*read_fn)(const Node&, M&) = nullptr;  // a field-specific reader
  Json (*write_fn)(const M&) = nullptr;              // a field-specific writer
  H R::*holder = nullptr;                            // where R holds H, when H is not R

  constexpr M& of(R& r) const {
    if constexpr (std::is_same_v<H, R>)
      return r.*member;
    else
      return (r.*holder).*member;
  }
  constexpr const M& of(const R& r) const {
    if constexpr (std::is_same_v<H, R>)
      return r.*member;
    else
      return (r.*holder).*member;
  }

  constexpr Field with_alias(std::string_view a) const {
    auto f = *this;
    f.alias = a;
    return f;
  }
  constexpr Field not_written() const {
    auto f = *this;
    f.writes = false;
    return f;
  }
  constexpr Field not_read() const {
    auto f = *this;
    f.reads = false;
    return f;
  }
  constexpr Field omit_when_empty() const {
    auto f = *this;
    f.omit_empty = true;
    return f;
  }
  constexpr Field skip_when(bool (*pred)(const M&)) const {
    auto f = *this;
    f.skip_write = pred;
    return f;
  }
  constexpr Field with_codec(ReadStatus (*r)(const Node&, M&), Json (*w)(const M&)) const {
    auto f = *this;
    f.read_fn = r;
    f.write_fn = w;
    return f;
  }
};

template <class R, class M>
constexpr Field<R, M> required(std::string_view key, M R::*member) {
  return Field<R, M>{key, member, Presence::Required};
}
template <class R, class M>
constexpr Field<R, M> optional(std::string_view key, M R::*member) {
  return Field<R, M>{key, member, Presence::Optional};
}
// A member of a record that R holds, under a key of R's own.
template <class R, class H, class M>
constexpr Field<R, M, H> required(std::string_view key, H R::*holder, M H::*member) {
  Field<R, M, H> f{key, member, Presence::Required};
  f.holder = holder;
  return f;
}
template <class R, class M>
constexpr Field<R, M> defaulted(std::string_view key, M R::*member, M (*make_default)() = nullptr) {
  Field<R, M> f{key, member, Presence::Defaulted};
  f.make_default = make_default;
  return f;
}

// Specialised per record: `name` and `fields`.
template <class R>
struct RecordInfo;

template <class R>
concept IsRecord = requires {
  RecordInfo<R>::name;
  RecordInfo<R>::fields;
};

namespace detail {

template <class F>
ReadStatus read_field(const F& f, const Node& n, typename F::Record& out) {
  auto& target = f.of(out);
  if (f.read_fn) return f.read_fn(n, target);
  if (f.presence == Presence::Optional && n.is_null()) {
    target = typename F::Member{};
    return std::nullopt;
  }
  return Codec<typename F::Member>::read(n, target);
}

template <class F>
void set_default(const F& f, typename F::Record& out) {
  f.of(out) = f.make_default ? f.make_default() : typename F::Member{};
}

template <class R>
constexpr std::size_t field_count() {
  return std::tuple_size_v<std::remove_cvref_t<decltype(RecordInfo<R>::fields)>>;
}

template <class R>
constexpr std::size_t read_field_count() {
  return std::apply([](const auto&... f) { return (std::size_t{0} + ... + (f.reads ? 1 : 0)); }, RecordInfo<R>::fields);
}

template <class R>
std::string length_text() {
  std::size_t n = read_field_count<R>();
  return "struct " + std::string(RecordInfo<R>::name) + " with " + std::to_string(n) +
         (n == 1 ? " element" : " elements");
}

template <class R, class Fn>
void for_each_field(Fn&& fn) {
  std::apply([&](const auto&... f) { (fn(f), ...); }, RecordInfo<R>::fields);
}

// Whether no two written fields share a key, so that writing can append
// members without looking each one up.
template <class R>
constexpr bool written_keys_distinct() {
  std::array<std::string_view, field_count<R>()> keys{};
  std::size_t count = 0;
  std::apply([&](const auto&... f) { ((f.writes ? void(keys[count++] = f.key) : void()), ...); },
             RecordInfo<R>::fields);
  for (std::size_t i = 0; i < count; ++i)
    for (std::size_t j = i + 1; j < count; ++j)
      if (keys[i] == keys[j]) return false;
  return true;
}

template <class R>
ReadStatus read_object(const Node& n, R& out) {
  constexpr std::size_t count = field_count<R>();
  std::array<bool, count> seen{};
  for (const auto& m : n.members) {
    ReadStatus status;
    bool matched = false;
    std::size_t index = 0;
    for_each_field<R>([&](const auto& f) {
      std::size_t i = index++;
      if (matched || !f.reads) return;
      if (m.key != f.key && (f.alias.empty() || m.key != f.alias)) return;
      matched = true;
      if (seen[i]) {
        status = Error{"duplicate field `" + std::string(f.key) + "`", m.key_end};
        return;
      }
      seen[i] = true;
      status = read_field(f, m.value, out);
    });
    if (status) return status;
  }
  ReadStatus status;
  std::size_t index = 0;
  for_each_field<R>([&](const auto& f) {
    std::size_t i = index++;
    if (status || seen[i]) return;
    if (!f.reads) {
      set_default(f, out);
      return;
    }
    switch (f.presence) {
      case Presence::Required: status = Error{"missing field `" + std::string(f.key) + "`", n.end}; break;
      case Presence::Optional: f.of(out) = typename std::remove_cvref_t<decltype(f)>::Member{}; break;
      case Presence::Defaulted: set_default(f, out); break;
    }
  });
  return status;
}

template <class R>
ReadStatus read_array(const Node& n, R& out) {
  ReadStatus status;
  std::size_t position = 0;
  for_each_field<R>([&](const auto& f) {
    if (status) return;
    if (!f.reads) {
      set_default(f, out);
      return;
    }
    std::size_t k = position++;
    if (k < n.items.size()) {
      status = read_field(f, n.items[k], out);
    } else if (f.presence == Presence::Defaulted) {
      set_default(f, out);
    } else {
      status = Error{"invalid length " + std::to_string(k) + ", expected " + length_text<R>(), n.end};
    }
  });
  if (status) return status;
  if (n.items.size() > position) {
    const Node& extra = n.items[position];
    if (extra.start.known()) return Error{"trailing characters", extra.start};
    return Error{"invalid length " + std::to_string(n.items.size()) + ", expected fewer elements in array", {}};
  }
  return std::nullopt;
}

}  // namespace detail

template <IsRecord R>
struct Codec<R> {
  static ReadStatus read(const Node& n, R& out) {
    if (n.kind == Node::Kind::Object) return detail::read_object(n, out);
    if (n.kind == Node::Kind::Array) return detail::read_array(n, out);
    return type_error(n, expected());
  }
  static Json write(const R& r) {
    static_assert(detail::written_keys_distinct<R>(), "two written fields share a key");
    Json obj = Json::object();
    auto& members = obj.get_ref<Json::object_t&>();
    members.reserve(detail::field_count<R>());
    detail::for_each_field<R>([&](const auto& f) {
      if (!f.writes) return;
      const auto& v = f.of(r);
      if (f.skip_write && f.skip_write(v)) return;
      if (f.write_fn) {
        members.emplace_back(std::string(f.key), f.write_fn(v));
        return;
      }
      Json written = Codec<std::remove_cvref_t<decltype(v)>>::write(v);
      if (f.omit_empty && written.is_null()) return;
      members.emplace_back(std::string(f.key), std::move(written));
    });
    return obj;
  }
  // The text of write(r), member by member.
  static void append(std::string& out, const R& r) {
    static_assert(detail::written_keys_distinct<R>(), "two written fields share a key");
    out.push_back('{');
    bool first = true;
    auto key = [&](std::string_view name) {
      if (!first) out.push_back(',');
      first = false;
      json::append_string(out, name);
      out.push_back(':');
    };
    detail::for_each_field<R>([&](const auto& f) {
      if (!f.writes) return;
      const auto& v = f.of(r);
      if (f.skip_write && f.skip_write(v)) return;
      if (f.write_fn) {
        key(f.key);
        json::append_compact(out, f.write_fn(v));
      } else if (f.omit_empty) {
        Json written = Codec<std::remove_cvref_t<decltype(v)>>::write(v);
        if (written.is_null()) return;
        key(f.key);
        json::append_compact(out, written);
      } else {
        key(f.key);
        append_text(out, v);
      }
    });
    out.push_back('}');
  }
  static std::string expected() { return "struct " + std::string(RecordInfo<R>::name); }
};

// ---- Reading and writing whole values -------------------------------------

template <class T>
json::Expected<T> from_node(const Node& n) {
  T value{};
  if (auto err = Codec<T>::read(n, value)) return tl::unexpected(*err);
  return value;
}

// From JSON text: errors carry " at line L column C" in their text().
template <class T>
json::Expected<T> from_text(std::string_view text) {
  auto node = json::parse_node(text, json::kRecordMaxDepth);
  if (!node) return tl::unexpected(node.error());
  return from_node<T>(*node);
}

// From an already parsed value (command arguments): errors carry no position.
template <class T>
json::Expected<T> from_value(const Json& value) {
  return from_node<T>(json::to_node(value));
}

template <class T>
Json to_json(const T& value) {
  return Codec<T>::write(value);
}
template <class T>
std::string to_compact(const T& value) {
  std::string text;
  append_text(text, value);
  return text;
}
template <class T>
std::string to_pretty(const T& value) {
  return json::dump_pretty(to_json(value));
}

}  // namespace mirevak::records
