#pragma once
// The member service's own words, which the program reads in its answers or
// writes into its orders: no refusal of the program's.

#include <array>
#include <string_view>

namespace mirevak::member {

// Words of an answer that mean the login is no longer accepted (matched
// after the English ones, in any letter case).
inline constexpr std::array<std::string_view, 2> kServiceTokenInvalidWords = {"token 无效", "token无效"};
inline constexpr std::array<std::string_view, 3> kServiceLoginExpiredWords = {"未登录", "登录已过期", "请重新登录"};

// An order's default subject, and its default body around the amount:
// "充值10元".
inline constexpr std::string_view kOrderSubject = "账户充值";
inline constexpr std::string_view kOrderBodyBefore = "充值";
inline constexpr std::string_view kOrderBodyAfter = "元";

}  // namespace mirevak::member
