#pragma once
// Why the platform's helpers refuse or fail, in the program's own words (see
// base/refusals.h). A text followed by ": " and a cause is listed without
// it; "{}" stands for a name written inside a text.

#include <array>
#include <string_view>

namespace mirevak::platform {

// The process that sends a request on the program's behalf.
inline constexpr std::string_view kChildNoAnswerText = "请求子进程没有给出回答";
inline constexpr std::string_view kChildAnswerUnreadableText = "请求子进程的回答无法读取";
inline constexpr std::string_view kChildAnswerTooLargeText = "请求子进程的回答超过正文上限";
inline constexpr std::string_view kChildUnstartableText = "请求子进程无法启动";
inline constexpr std::string_view kChildTimedOutText = "请求子进程未在时限内结束";
inline constexpr std::string_view kChildSignalText = "请求子进程被信号 {} 结束";
inline constexpr std::string_view kChildNamedSignalText = "请求子进程被信号 {} (SIG{}) 结束";
inline constexpr std::string_view kChildExitText = "请求子进程异常退出（exit code {}）";
inline constexpr std::string_view kChildRequestInvalidText = "收到的请求无效";
inline constexpr std::string_view kRequestLineTooLongText = "请求行超过 64 KiB";
inline constexpr std::string_view kNoRequestLineText = "没有请求行";
inline constexpr std::string_view kRequestLineNotObjectText = "请求行不是 JSON 对象";
inline constexpr std::string_view kUrlNotTextText = "url 不是文本";
inline constexpr std::string_view kFieldNotCountText = "{} 不是非负整数";
inline constexpr std::string_view kLimitOverDayText = "时限超过一天";

inline constexpr std::array kPlatformRefusals = {
    kChildNoAnswerText,       kChildAnswerUnreadableText, kChildAnswerTooLargeText, kChildUnstartableText,
    kChildTimedOutText,       kChildSignalText,           kChildNamedSignalText,    kChildExitText,
    kChildRequestInvalidText, kRequestLineTooLongText,    kNoRequestLineText,       kRequestLineNotObjectText,
    kUrlNotTextText,          kFieldNotCountText,         kLimitOverDayText,
};

}  // namespace mirevak::platform
