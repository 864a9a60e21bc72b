#pragma once
// Why a scheduled task did not run, in the program's own words (see
// base/refusals.h). A run's stored failure is shown on the page as well as
// the refusals of the schedule commands.

#include <array>
#include <string_view>

#include "base/refusals.h"

namespace mirevak::schedule {

#define MV_SCHEDULE_REFUSALS(X)                                  \
  /* Choosing the model a task runs with. */                     \
  X(kChosenModelUnavailableText, "定时任务选择的网关模型不可用") \
  X(kNoDefaultModelText, "默认网关没有可用模型")                 \
  X(kDefaultModelIncompleteText, "默认网关模型配置不完整")       \
  X(kReadModelsFailedText, "读取默认网关模型失败")               \
  /* Starting and settling a run. */                             \
  X(kNextRunInvalidText, "定时任务下次执行时间无效")             \
  X(kTurnNotCompletedText, "Codex 任务未成功完成")               \
  X(kRunInterruptedText, "定时任务执行已中断")                   \
  X(kStaleRunMessage, "定时任务执行超过 30 分钟未完成")          \
  X(kTaskMissingMessage, "定时任务不存在")                       \
  X(kSessionNotStartedText, "新的定时任务会话未能立即启动")      \
  X(kSubmitStateInvalidText, "定时任务提交状态无效")             \
  X(kRunMissingText, "定时任务运行不存在")                       \
  X(kRunStartFailedText, "启动定时任务执行失败")
MV_REFUSAL_TABLE(kScheduleRefusals, MV_SCHEDULE_REFUSALS)
#undef MV_SCHEDULE_REFUSALS

}  // namespace mirevak::schedule
