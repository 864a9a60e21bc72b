#pragma once
// The number of members of an aggregate (a base class counts as one), for
// checks that fail when a record gains a member that something else must
// also carry.

#include <cstddef>

namespace mirevak::base {

namespace detail {
struct AnyMember {
  template <class T>
  operator T() const;  // never defined: only asked whether it converts
};
}  // namespace detail

template <class T, class... Members>
constexpr std::size_t member_count() {
  if constexpr (requires { T{Members{}..., detail::AnyMember{}}; })
    return member_count<T, Members..., detail::AnyMember>();
  else
    return sizeof...(Members);
}

}  // namespace mirevak::base
