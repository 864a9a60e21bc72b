#pragma once
// A refusal and what it was refused over, as one text: "<refusal>: <cause>".
// The page finds the refusal at the start and shows the cause as it is, so
// every refusal with a cause is joined here. A few refusals have always put
// the full-width colon before their cause: they pass kFullWidthCauseMark.

#include <string>
#include <string_view>

namespace mirevak::base {

inline constexpr std::string_view kCauseMark = ": ";
inline constexpr std::string_view kFullWidthCauseMark = "：";

inline std::string with_cause(std::string_view refusal, std::string_view cause, std::string_view mark = kCauseMark) {
  std::string text;
  text.reserve(refusal.size() + mark.size() + cause.size());
  text.append(refusal).append(mark).append(cause);
  return text;
}

}  // namespace mirevak::base
