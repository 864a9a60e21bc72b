#pragma once
// The lines the agent log keeps to diagnose turns of several messages: the
// log's own words, which the page never shows.

#include <string_view>

namespace mirevak::agent {

inline constexpr std::string_view kExtraMessageLine =
    "[codex-diagnostic] 第 {} 个 agentMessage 完成，将追加到 completed_texts (prev_completed_len={}, new_len={}, "
    "accumulated_delta_len={}) — 多 agentMessage 回合";
inline constexpr std::string_view kMessageTextLine = "[codex-diagnostic] 第 {} 个，消息内容是：{}";
inline constexpr std::string_view kTurnEndLine =
    "[codex-diagnostic] 回合结束: completed_agent_message_count={}, completed_text_len={}, accumulated_delta_len={}, "
    "returned_len={}, max_last_input_tokens={}, expire_after_success={}";

}  // namespace mirevak::agent
