#pragma once
// Why the member commands refuse what the page asked, in the program's own
// words (see base/refusals.h). A text followed by ": " and a cause is listed
// without it; "{}" stands for a name written inside a text.

#include <array>
#include <string_view>

namespace mirevak::member {

// Signing in, and the saved login.
inline constexpr std::string_view kLoginNoRegionText = "登录失败：响应中缺少有效 region";
inline constexpr std::string_view kLoginRegionMismatchText = "登录账号区域 {} 与当前发行区域 {} 不一致";
inline constexpr std::string_view kLoginNoTokenText = "登录失败：未获取到 token";
inline constexpr std::string_view kLoginNoDataText = "登录失败：响应中缺少 data";
inline constexpr std::string_view kSavedLoginNoRegionText = "登录状态缺少有效区域，请重新登录";
inline constexpr std::string_view kSavedLoginRegionMismatchText =
    "登录状态区域 {} 与当前发行区域 {} 不一致，请重新登录";
inline constexpr std::string_view kSavedLoginNoUserRegionText = "登录状态缺少用户区域信息，请重新登录";
inline constexpr std::string_view kNotSignedInText = "当前未登录，请先登录";
inline constexpr std::string_view kUserOrEmailEmptyText = "用户名或邮箱不能为空";
inline constexpr std::string_view kPasswordEmptyText = "密码不能为空";

// Requests to the member service.
inline constexpr std::string_view kReadAnswerFailedText = "读取响应失败";
inline constexpr std::string_view kParseAnswerFailedText = "解析响应失败";
inline constexpr std::string_view kRequestFailedText = "请求失败";
inline constexpr std::string_view kMissingDataText = "接口返回成功但缺少 data";
inline constexpr std::string_view kCannotConnectText = "无法连接到服务器，请检查网络连接";
inline constexpr std::string_view kTimedOutText = "请求超时，请稍后重试";
inline constexpr std::string_view kNetworkFailedText = "网络请求异常";
inline constexpr std::string_view kNotificationStreamFailedText = "通知 SSE 连接失败";

// Models, credits and settings.
inline constexpr std::string_view kModelListInvalidText = "模型列表响应格式无效";
inline constexpr std::string_view kModelListEmptyText = "模型列表为空";
inline constexpr std::string_view kReadModelListFailedText = "读取模型列表失败";
inline constexpr std::string_view kParseModelListFailedText = "解析模型列表失败";
inline constexpr std::string_view kCreditDetailsNoDataText = "积分明细加载失败：响应中缺少 data";
inline constexpr std::string_view kConfigValueEmptyText = "配置获取失败：configValue 为空";
inline constexpr std::string_view kConfigKeyEmptyText = "configKey 不能为空";
inline constexpr std::string_view kConfigNoDataText = "配置获取失败：响应中缺少 data";

// Payments.
inline constexpr std::string_view kMemberIdInvalidText = "memberId 必须是有效的正整数";
inline constexpr std::string_view kMemberIdEmptyText = "memberId 不能为空";
inline constexpr std::string_view kAmountTooLowText = "充值金额不能低于 10 元";
inline constexpr std::string_view kQrCodeNoDataText = "二维码创建失败：响应中缺少 data";
inline constexpr std::string_view kOrderNoEmptyText = "orderNo 不能为空";
inline constexpr std::string_view kOrderNoDataText = "订单查询失败：响应中缺少 data";
inline constexpr std::string_view kQrCodeFailedText = "生成二维码失败";

inline constexpr std::array kMemberRefusals = {
    kLoginNoRegionText,          kLoginRegionMismatchText,
    kLoginNoTokenText,           kLoginNoDataText,
    kSavedLoginNoRegionText,     kSavedLoginRegionMismatchText,
    kSavedLoginNoUserRegionText, kNotSignedInText,
    kUserOrEmailEmptyText,       kPasswordEmptyText,
    kReadAnswerFailedText,       kParseAnswerFailedText,
    kRequestFailedText,          kMissingDataText,
    kCannotConnectText,          kTimedOutText,
    kNetworkFailedText,          kNotificationStreamFailedText,
    kModelListInvalidText,       kModelListEmptyText,
    kReadModelListFailedText,    kParseModelListFailedText,
    kCreditDetailsNoDataText,    kConfigValueEmptyText,
    kConfigKeyEmptyText,         kConfigNoDataText,
    kMemberIdInvalidText,        kMemberIdEmptyText,
    kAmountTooLowText,           kQrCodeNoDataText,
    kOrderNoEmptyText,           kOrderNoDataText,
    kQrCodeFailedText,
};

}  // namespace mirevak::member
