/*
 * Keeps the member commands' refusal texts in one list, from which the named constants and the
 * kMemberRefusals table are made. Code elsewhere uses the constants, for instance as the text
 * envelope_data or send_for_text is to fail with, and adds any cause itself. The list is a macro
 * that lives only until the table has been made from it.
 */
#pragma once
// Why the member commands refuse what the page asked, in the program's own
// words (see base/refusals.h). A text followed by ": " and a cause is listed
// without it; "{}" stands for a name written inside a text.

#include <array>
#include <string_view>

#include "base/refusals.h"

namespace mirevak::member {

#define MV_MEMBER_REFUSALS(X)                                                              \
  /* Signing in, and the saved login. */                                                   \
  X(kLoginNoRegionText, "登录失败：响应中缺少有效 region")                                 \
  X(kLoginRegionMismatchText, "登录账号区域 {} 与当前发行区域 {} 不一致")                  \
  X(kLoginNoTokenText, "登录失败：未获取到 token")                                         \
  X(kLoginNoDataText, "登录失败：响应中缺少 data")                                         \
  X(kSavedLoginNoRegionText, "登录状态缺少有效区域，请重新登录")                           \
  X(kSavedLoginRegionMismatchText, "登录状态区域 {} 与当前发行区域 {} 不一致，请重新登录") \
  X(kSavedLoginNoUserRegionText, "登录状态缺少用户区域信息，请重新登录")                   \
  X(kNotSignedInText, "当前未登录，请先登录")                                              \
  X(kUserOrEmailEmptyText, "用户名或邮箱不能为空")                                         \
  X(kPasswordEmptyText, "密码不能为空")                                                    \
  /* Requests to the member service. */                                                    \
  X(kReadAnswerFailedText, "读取响应失败")                                                 \
  X(kParseAnswerFailedText, "解析响应失败")                                                \
  X(kRequestFailedText, "请求失败")                                                        \
  X(kMissingDataText, "接口返回成功但缺少 data")                                           \
  X(kCannotConnectText, "无法连接到服务器，请检查网络连接")                                \
  X(kTimedOutText, "请求超时，请稍后重试")                                                 \
  X(kNetworkFailedText, "网络请求异常")                                                    \
  X(kNotificationStreamFailedText, "通知 SSE 连接失败")                                    \
  /* Models, credits and settings. */                                                      \
  X(kModelListInvalidText, "模型列表响应格式无效")                                         \
  X(kModelListEmptyText, "模型列表为空")                                                   \
  X(kReadModelListFailedText, "读取模型列表失败")                                          \
  X(kParseModelListFailedText, "解析模型列表失败")                                         \
  X(kCreditDetailsNoDataText, "积分明细加载失败：响应中缺少 data")                         \
  X(kConfigValueEmptyText, "配置获取失败：configValue 为空")                               \
  X(kConfigKeyEmptyText, "configKey 不能为空")                                             \
  X(kConfigNoDataText, "配置获取失败：响应中缺少 data")                                    \
  /* Payments. */                                                                          \
  X(kMemberIdInvalidText, "memberId 必须是有效的正整数")                                   \
  X(kMemberIdEmptyText, "memberId 不能为空")                                               \
  X(kAmountTooLowText, "充值金额不能低于 10 元")                                           \
  X(kQrCodeNoDataText, "二维码创建失败：响应中缺少 data")                                  \
  X(kOrderNoEmptyText, "orderNo 不能为空")                                                 \
  X(kOrderNoDataText, "订单查询失败：响应中缺少 data")                                     \
  X(kQrCodeFailedText, "生成二维码失败")
// The list is passed by its bare name, without parentheses, so it expands only once
// MV_REFUSAL_TABLE supplies an X. This has to come before the #undef, which keeps the helper macro
// from reaching the files that include this header.
MV_REFUSAL_TABLE(kMemberRefusals, MV_MEMBER_REFUSALS)
#undef MV_MEMBER_REFUSALS

}  // namespace mirevak::member
