#pragma once
// Why the platform's helpers refuse or fail, in the program's own words (see
// base/refusals.h). A text followed by ": " and a cause is listed without
// it; "{}" stands for a name written inside a text.

#include <array>
#include <string_view>

#include "base/refusals.h"

namespace mirevak::platform {

#define MV_PLATFORM_REFUSALS(X)                                   \
  /* The process that sends a request on the program's behalf. */ \
  X(kChildNoAnswerText, "请求子进程没有给出回答")                 \
  X(kChildAnswerUnreadableText, "请求子进程的回答无法读取")       \
  X(kChildAnswerTooLargeText, "请求子进程的回答超过正文上限")     \
  X(kChildUnstartableText, "请求子进程无法启动")                  \
  X(kChildTimedOutText, "请求子进程未在时限内结束")               \
  X(kChildSignalText, "请求子进程被信号 {} 结束")                 \
  X(kChildNamedSignalText, "请求子进程被信号 {} (SIG{}) 结束")    \
  X(kChildExitText, "请求子进程异常退出（exit code {}）")         \
  X(kChildRequestInvalidText, "收到的请求无效")                   \
  X(kRequestLineTooLongText, "请求行超过 64 KiB")                 \
  X(kNoRequestLineText, "没有请求行")                             \
  X(kRequestLineNotObjectText, "请求行不是 JSON 对象")            \
  X(kUrlNotTextText, "url 不是文本")                              \
  X(kFieldNotCountText, "{} 不是非负整数")                        \
  X(kLimitOverDayText, "时限超过一天")
MV_REFUSAL_TABLE(kPlatformRefusals, MV_PLATFORM_REFUSALS)
#undef MV_PLATFORM_REFUSALS

}  // namespace mirevak::platform
