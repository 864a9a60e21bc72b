#pragma once
// Why a scheduled task did not run, in the program's own words (see
// base/refusals.h). A run's stored failure is shown on the page as well as
// the refusals of the schedule commands.

#include <array>
#include <string_view>

namespace mirevak::schedule {

// Choosing the model a task runs with.
inline constexpr std::string_view kChosenModelUnavailableText = "定时任务选择的网关模型不可用";
inline constexpr std::string_view kNoDefaultModelText = "默认网关没有可用模型";
inline constexpr std::string_view kDefaultModelIncompleteText = "默认网关模型配置不完整";
inline constexpr std::string_view kReadModelsFailedText = "读取默认网关模型失败";

// Starting and settling a run.
inline constexpr std::string_view kNextRunInvalidText = "定时任务下次执行时间无效";
inline constexpr std::string_view kTurnNotCompletedText = "Codex 任务未成功完成";
inline constexpr std::string_view kRunInterruptedText = "定时任务执行已中断";
inline constexpr std::string_view kStaleRunMessage = "定时任务执行超过 30 分钟未完成";
inline constexpr std::string_view kTaskMissingMessage = "定时任务不存在";
inline constexpr std::string_view kSessionNotStartedText = "新的定时任务会话未能立即启动";
inline constexpr std::string_view kSubmitStateInvalidText = "定时任务提交状态无效";
inline constexpr std::string_view kRunMissingText = "定时任务运行不存在";
inline constexpr std::string_view kRunStartFailedText = "启动定时任务执行失败";

inline constexpr std::array kScheduleRefusals = {
    kChosenModelUnavailableText, kNoDefaultModelText,    kDefaultModelIncompleteText, kReadModelsFailedText,
    kNextRunInvalidText,         kTurnNotCompletedText,  kRunInterruptedText,         kStaleRunMessage,
    kTaskMissingMessage,         kSessionNotStartedText, kSubmitStateInvalidText,     kRunMissingText,
    kRunStartFailedText,
};

}  // namespace mirevak::schedule
