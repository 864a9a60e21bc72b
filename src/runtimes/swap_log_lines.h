#pragma once
// The lines the resources log keeps while a tool's folder is replaced: the
// log's own words, which the page never shows.

#include <string_view>

namespace mirevak::runtimes {

inline constexpr std::string_view kRenameRefusedLine =
    "替换 {} 运行时目录第 {} 次改名被拒（可能被杀软/索引器占用），重试中";
inline constexpr std::string_view kCopyInsteadLine = "替换 {} 运行时目录改名多次失败，改用复制兜底: {}";
inline constexpr std::string_view kCopyFailedLine = "替换 {} 运行时目录复制兜底失败: {}";

}  // namespace mirevak::runtimes
