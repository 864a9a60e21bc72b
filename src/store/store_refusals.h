/*
 * Gathers the wording of the store's refusals into one macro list and expands it once, at the end,
 * through MV_REFUSAL_TABLE. Each entry pairs a name with its Chinese text, so a new refusal is one
 * new entry and its name and wording stay side by side. The entries are grouped by subject, from
 * conversations and the pending queue through tasks and projects to scheduled runs. The list macro
 * exists only between its definition and the #undef after the table, so files that include this
 * header get what the table produces but not the list.
 */
#pragma once
// Why the store refuses what it was asked, in the program's own words (see
// base/refusals.h). A text followed by ": " and a cause or a name is listed
// without them; "{}" stands for a name written inside a text.

#include <array>
#include <string_view>

#include "base/refusals.h"

namespace mirevak::store {

// X is the name of a macro applied to each entry as X(name, text), so the list does not fix what
// an entry turns into. Every line but the last must end in a backslash: to add an entry after
// kRunConversationGoneText, that line needs one first, or the new entry falls outside the macro.
// Headings must be block comments, because lines are joined before comments are removed and a //
// would swallow the entries after it. The order of placeholders matters: kDatabaseTooNewText takes
// the file's version first, then the supported one, such as 16 and 15.
#define MV_STORE_REFUSALS(X)                                                    \
  /* Conversations and messages. */                                             \
  X(kConversationIdEmptyText, "会话 ID 不能为空")                               \
  X(kConversationMissingText, "会话不存在")                                     \
  X(kProjectIdEmptyText, "项目 ID 不能为空")                                    \
  X(kConversationReadBackText, "会话写入后读取失败")                            \
  X(kConversationUpdateReadBackText, "会话更新后读取失败")                      \
  X(kForkReadBackText, "会话分叉后读取失败")                                    \
  X(kThreadIdEmptyText, "Codex thread ID 不能为空")                             \
  X(kCodexStatusEmptyText, "Codex 状态不能为空")                                \
  X(kBindingReadBackText, "Codex 会话绑定后读取失败")                           \
  X(kMessageReadBackText, "消息写入后读取失败")                                 \
  X(kMessageRoleEmptyText, "消息角色不能为空")                                  \
  X(kMessageContentEmptyText, "消息内容不能为空")                               \
  X(kMessageIdEmptyText, "消息 ID 不能为空")                                    \
  X(kMessageElsewhereText, "消息不属于指定会话，无法更新")                      \
  /* Sending a message, and the queue of messages waiting to be sent. */        \
  X(kClientRequestIdEmptyText, "Codex client request ID 不能为空")              \
  X(kAttachmentsJsonText, "附件 JSON 无效")                                     \
  X(kSelectedSkillsJsonText, "已选 Skill JSON 无效")                            \
  X(kModelConfigJsonText, "模型配置 JSON 无效")                                 \
  X(kTaskStateReadBackText, "Codex 任务状态写入后读取失败")                     \
  X(kUserMessageReadBackText, "Codex 用户消息写入后读取失败")                   \
  X(kPendingReadBackText, "Codex pending 消息写入后读取失败")                   \
  X(kSubmissionNoTaskText, "Codex 提交幂等记录缺少任务状态")                    \
  X(kRequestIdReusedText, "client request ID 已用于其他会话")                   \
  X(kPendingIdsMismatchText, "Codex pending 幂等记录与稳定 ID 不一致")          \
  X(kSubmissionNoMessageText, "Codex 提交幂等记录缺少用户消息")                 \
  X(kPendingStatusUnknownText, "不支持的 pending 消息状态")                     \
  X(kPendingNotEditableText, "pending 消息 {} 只有 queued 状态可编辑或取消")    \
  X(kPendingMissingText, "pending 消息不存在")                                  \
  X(kPendingUpdateReadBackText, "pending 消息更新后读取失败")                   \
  X(kPendingNoTaskText, "pending 消息 {} 的 queued 任务状态不存在")             \
  X(kPendingCancelReadBackText, "pending 消息取消后读取失败")                   \
  X(kPendingClaimReadBackText, "pending 消息领取后读取失败")                    \
  /* Tasks and the end of a turn. */                                            \
  X(kTaskIdEmptyText, "任务 ID 不能为空")                                       \
  X(kTaskMissingText, "Codex 任务不存在")                                       \
  X(kTaskElsewhereText, "Codex 任务不属于指定会话")                             \
  X(kTaskStatusEmptyText, "任务状态不能为空")                                   \
  X(kTaskReadBackText, "任务状态写入后读取失败")                                \
  X(kStableFieldsEmptyText, "稳定消息 ID、角色和创建时间不能为空")              \
  X(kStableIdRepeatedText, "finalization 包含重复稳定消息 ID")                  \
  X(kStableMetadataJsonText, "稳定消息 metadata JSON 无效")                     \
  X(kStableReplyMissingText, "finalization 缺少指定的稳定 assistant 消息")      \
  X(kStableReplyIdEmptyText, "稳定 assistant 消息 ID 不能为空")                 \
  X(kTerminalStatusUnknownText, "不支持的 Codex terminal 状态")                 \
  X(kSuccessNeedsReplyText, "成功 finalization 必须包含稳定 assistant 消息 ID") \
  X(kStableMessageElsewhereText, "稳定消息 {} 已属于其他会话")                  \
  X(kSnapshotWriteFailedText, "Codex finalization snapshot 写入失败")           \
  X(kSnapshotElsewhereText, "turn snapshot 已属于其他会话")                     \
  X(kTaskNotFinishingText, "Codex 任务只有 finalizing 状态可完成，当前为")      \
  X(kTerminalReadBackText, "Codex terminal 任务写入后读取失败")                 \
  X(kSnapshotSeqNegativeText, "snapshot seq 不能为负数")                        \
  X(kSnapshotReadBackText, "Codex turn snapshot 写入后读取失败")                \
  X(kProjectionJsonText, "turn projection JSON 无效")                           \
  /* Projects. */                                                               \
  X(kProjectMissingText, "项目不存在")                                          \
  X(kProjectNameEmptyText, "项目名称不能为空")                                  \
  X(kProjectFolderEmptyText, "项目目录不能为空")                                \
  X(kProjectReadBackText, "项目写入后读取失败")                                 \
  X(kProjectFolderTakenText, "项目目录已存在")                                  \
  X(kProjectUpdateReadBackText, "项目更新后读取失败")                           \
  X(kProjectBindingEmptyText, "项目类型和工作流路径不能为空")                   \
  X(kProjectBindingReadBackText, "项目工作流绑定更新后读取失败")                \
  X(kDatabaseTooNewText, "数据库版本 {} 高于当前支持版本 {}")                   \
  /* Scheduled tasks and their runs. */                                         \
  X(kScheduleJsonText, "定时规则 JSON 无效")                                    \
  X(kBadOnceText, "单次执行时间无效")                                           \
  X(kBadTimeText, "定时任务执行时间无效")                                       \
  X(kBadWeekdayText, "定时任务执行星期无效")                                    \
  X(kBadUnitText, "定时任务周期无效")                                           \
  X(kBadDateText, "定时任务日期无效")                                           \
  X(kBadIntervalText, "定时任务执行间隔无效")                                   \
  X(kBadAnchorAtText, "定时任务间隔起始时间无效")                               \
  X(kBadAnchorDateText, "隔周起始日期无效")                                     \
  X(kScheduleKindUnknownText, "不支持的定时任务频率")                           \
  X(kPermissionModeUnknownText, "不支持的定时任务权限模式")                     \
  X(kScheduledTaskMissingText, "定时任务不存在")                                \
  X(kScheduledTaskFieldsText, "定时任务缺少必要字段")                           \
  X(kScheduledTaskModelText, "定时任务缺少模型")                                \
  X(kScheduledTaskProjectText, "定时任务所属项目不存在")                        \
  X(kScheduledTaskReadBackText, "定时任务写入后读取失败")                       \
  X(kScheduledTaskIdEmptyText, "定时任务 ID 不能为空")                          \
  X(kRunIdEmptyText, "定时任务运行 ID 不能为空")                                \
  X(kRunMissingText, "定时任务运行不存在")                                      \
  X(kRunClaimReadBackText, "领取定时任务后读取运行记录失败")                    \
  X(kRunFieldsText, "定时任务运行缺少必要字段")                                 \
  X(kRunReadBackText, "定时任务运行写入后读取失败")                             \
  X(kRunTakenReadBackText, "定时任务运行领取后读取失败")                        \
  X(kRunNotQueuedText, "只能删除排队中的执行")                                  \
  X(kRunStartedText, "排队执行已开始，无法删除")                                \
  X(kRunNoProjectText, "定时任务运行缺少会话所属项目")                          \
  X(kRunLinkedText, "定时任务运行不存在或已有关联会话")                         \
  X(kRunNotEndedText, "只能删除已结束执行的专属会话")                           \
  X(kRunConversationGoneText, "执行会话不存在或已删除")
// The list is passed by name alone: a function-like macro without parentheses after it is not
// expanded, so the table macro can apply it to an X of its own. This line must stay ahead of the
// #undef, since the list is looked up when the table is expanded. Similar texts are kept as
// separate entries so that a message shows which step failed: kPendingUpdateReadBackText,
// kPendingCancelReadBackText and kPendingClaimReadBackText all concern reading a pending message
// back, but after an update, a cancellation and a claim.
MV_REFUSAL_TABLE(kStoreRefusals, MV_STORE_REFUSALS)
#undef MV_STORE_REFUSALS

}  // namespace mirevak::store
