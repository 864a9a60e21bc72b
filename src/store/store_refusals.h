#pragma once
// Why the store refuses what it was asked, in the program's own words (see
// base/refusals.h). A text followed by ": " and a cause or a name is listed
// without them; "{}" stands for a name written inside a text.

#include <array>
#include <string_view>

namespace mirevak::store {

// Conversations and messages.
inline constexpr std::string_view kConversationIdEmptyText = "会话 ID 不能为空";
inline constexpr std::string_view kConversationMissingText = "会话不存在";
inline constexpr std::string_view kProjectIdEmptyText = "项目 ID 不能为空";
inline constexpr std::string_view kConversationReadBackText = "会话写入后读取失败";
inline constexpr std::string_view kConversationUpdateReadBackText = "会话更新后读取失败";
inline constexpr std::string_view kForkReadBackText = "会话分叉后读取失败";
inline constexpr std::string_view kThreadIdEmptyText = "Codex thread ID 不能为空";
inline constexpr std::string_view kCodexStatusEmptyText = "Codex 状态不能为空";
inline constexpr std::string_view kBindingReadBackText = "Codex 会话绑定后读取失败";
inline constexpr std::string_view kMessageReadBackText = "消息写入后读取失败";
inline constexpr std::string_view kMessageRoleEmptyText = "消息角色不能为空";
inline constexpr std::string_view kMessageContentEmptyText = "消息内容不能为空";
inline constexpr std::string_view kMessageIdEmptyText = "消息 ID 不能为空";
inline constexpr std::string_view kMessageElsewhereText = "消息不属于指定会话，无法更新";

// Sending a message, and the queue of messages waiting to be sent.
inline constexpr std::string_view kClientRequestIdEmptyText = "Codex client request ID 不能为空";
inline constexpr std::string_view kAttachmentsJsonText = "附件 JSON 无效";
inline constexpr std::string_view kSelectedSkillsJsonText = "已选 Skill JSON 无效";
inline constexpr std::string_view kModelConfigJsonText = "模型配置 JSON 无效";
inline constexpr std::string_view kTaskStateReadBackText = "Codex 任务状态写入后读取失败";
inline constexpr std::string_view kUserMessageReadBackText = "Codex 用户消息写入后读取失败";
inline constexpr std::string_view kPendingReadBackText = "Codex pending 消息写入后读取失败";
inline constexpr std::string_view kSubmissionNoTaskText = "Codex 提交幂等记录缺少任务状态";
inline constexpr std::string_view kRequestIdReusedText = "client request ID 已用于其他会话";
inline constexpr std::string_view kPendingIdsMismatchText = "Codex pending 幂等记录与稳定 ID 不一致";
inline constexpr std::string_view kSubmissionNoMessageText = "Codex 提交幂等记录缺少用户消息";
inline constexpr std::string_view kPendingStatusUnknownText = "不支持的 pending 消息状态";
inline constexpr std::string_view kPendingNotEditableText = "pending 消息 {} 只有 queued 状态可编辑或取消";
inline constexpr std::string_view kPendingMissingText = "pending 消息不存在";
inline constexpr std::string_view kPendingUpdateReadBackText = "pending 消息更新后读取失败";
inline constexpr std::string_view kPendingNoTaskText = "pending 消息 {} 的 queued 任务状态不存在";
inline constexpr std::string_view kPendingCancelReadBackText = "pending 消息取消后读取失败";
inline constexpr std::string_view kPendingClaimReadBackText = "pending 消息领取后读取失败";

// Tasks and the end of a turn.
inline constexpr std::string_view kTaskIdEmptyText = "任务 ID 不能为空";
inline constexpr std::string_view kTaskMissingText = "Codex 任务不存在";
inline constexpr std::string_view kTaskElsewhereText = "Codex 任务不属于指定会话";
inline constexpr std::string_view kTaskStatusEmptyText = "任务状态不能为空";
inline constexpr std::string_view kTaskReadBackText = "任务状态写入后读取失败";
inline constexpr std::string_view kStableFieldsEmptyText = "稳定消息 ID、角色和创建时间不能为空";
inline constexpr std::string_view kStableIdRepeatedText = "finalization 包含重复稳定消息 ID";
inline constexpr std::string_view kStableMetadataJsonText = "稳定消息 metadata JSON 无效";
inline constexpr std::string_view kStableReplyMissingText = "finalization 缺少指定的稳定 assistant 消息";
inline constexpr std::string_view kStableReplyIdEmptyText = "稳定 assistant 消息 ID 不能为空";
inline constexpr std::string_view kTerminalStatusUnknownText = "不支持的 Codex terminal 状态";
inline constexpr std::string_view kSuccessNeedsReplyText = "成功 finalization 必须包含稳定 assistant 消息 ID";
inline constexpr std::string_view kStableMessageElsewhereText = "稳定消息 {} 已属于其他会话";
inline constexpr std::string_view kSnapshotWriteFailedText = "Codex finalization snapshot 写入失败";
inline constexpr std::string_view kSnapshotElsewhereText = "turn snapshot 已属于其他会话";
inline constexpr std::string_view kTaskNotFinishingText = "Codex 任务只有 finalizing 状态可完成，当前为";
inline constexpr std::string_view kTerminalReadBackText = "Codex terminal 任务写入后读取失败";
inline constexpr std::string_view kSnapshotSeqNegativeText = "snapshot seq 不能为负数";
inline constexpr std::string_view kSnapshotReadBackText = "Codex turn snapshot 写入后读取失败";
inline constexpr std::string_view kProjectionJsonText = "turn projection JSON 无效";

// Projects.
inline constexpr std::string_view kProjectMissingText = "项目不存在";
inline constexpr std::string_view kProjectNameEmptyText = "项目名称不能为空";
inline constexpr std::string_view kProjectFolderEmptyText = "项目目录不能为空";
inline constexpr std::string_view kProjectReadBackText = "项目写入后读取失败";
inline constexpr std::string_view kProjectFolderTakenText = "项目目录已存在";
inline constexpr std::string_view kProjectUpdateReadBackText = "项目更新后读取失败";
inline constexpr std::string_view kProjectBindingEmptyText = "项目类型和工作流路径不能为空";
inline constexpr std::string_view kProjectBindingReadBackText = "项目工作流绑定更新后读取失败";
inline constexpr std::string_view kDatabaseTooNewText = "数据库版本 {} 高于当前支持版本 {}";

// Scheduled tasks and their runs.
inline constexpr std::string_view kScheduleJsonText = "定时规则 JSON 无效";
inline constexpr std::string_view kBadOnceText = "单次执行时间无效";
inline constexpr std::string_view kBadTimeText = "定时任务执行时间无效";
inline constexpr std::string_view kBadWeekdayText = "定时任务执行星期无效";
inline constexpr std::string_view kBadUnitText = "定时任务周期无效";
inline constexpr std::string_view kBadDateText = "定时任务日期无效";
inline constexpr std::string_view kBadIntervalText = "定时任务执行间隔无效";
inline constexpr std::string_view kBadAnchorAtText = "定时任务间隔起始时间无效";
inline constexpr std::string_view kBadAnchorDateText = "隔周起始日期无效";
inline constexpr std::string_view kScheduleKindUnknownText = "不支持的定时任务频率";
inline constexpr std::string_view kPermissionModeUnknownText = "不支持的定时任务权限模式";
inline constexpr std::string_view kScheduledTaskMissingText = "定时任务不存在";
inline constexpr std::string_view kScheduledTaskFieldsText = "定时任务缺少必要字段";
inline constexpr std::string_view kScheduledTaskModelText = "定时任务缺少模型";
inline constexpr std::string_view kScheduledTaskProjectText = "定时任务所属项目不存在";
inline constexpr std::string_view kScheduledTaskReadBackText = "定时任务写入后读取失败";
inline constexpr std::string_view kScheduledTaskIdEmptyText = "定时任务 ID 不能为空";
inline constexpr std::string_view kRunIdEmptyText = "定时任务运行 ID 不能为空";
inline constexpr std::string_view kRunMissingText = "定时任务运行不存在";
inline constexpr std::string_view kRunClaimReadBackText = "领取定时任务后读取运行记录失败";
inline constexpr std::string_view kRunFieldsText = "定时任务运行缺少必要字段";
inline constexpr std::string_view kRunReadBackText = "定时任务运行写入后读取失败";
inline constexpr std::string_view kRunTakenReadBackText = "定时任务运行领取后读取失败";
inline constexpr std::string_view kRunNotQueuedText = "只能删除排队中的执行";
inline constexpr std::string_view kRunStartedText = "排队执行已开始，无法删除";
inline constexpr std::string_view kRunNoProjectText = "定时任务运行缺少会话所属项目";
inline constexpr std::string_view kRunLinkedText = "定时任务运行不存在或已有关联会话";
inline constexpr std::string_view kRunNotEndedText = "只能删除已结束执行的专属会话";
inline constexpr std::string_view kRunConversationGoneText = "执行会话不存在或已删除";

inline constexpr std::array kStoreRefusals = {
    kConversationIdEmptyText,
    kConversationMissingText,
    kProjectIdEmptyText,
    kConversationReadBackText,
    kConversationUpdateReadBackText,
    kForkReadBackText,
    kThreadIdEmptyText,
    kCodexStatusEmptyText,
    kBindingReadBackText,
    kMessageReadBackText,
    kMessageRoleEmptyText,
    kMessageContentEmptyText,
    kMessageIdEmptyText,
    kMessageElsewhereText,
    kClientRequestIdEmptyText,
    kAttachmentsJsonText,
    kSelectedSkillsJsonText,
    kModelConfigJsonText,
    kTaskStateReadBackText,
    kUserMessageReadBackText,
    kPendingReadBackText,
    kSubmissionNoTaskText,
    kRequestIdReusedText,
    kPendingIdsMismatchText,
    kSubmissionNoMessageText,
    kPendingStatusUnknownText,
    kPendingNotEditableText,
    kPendingMissingText,
    kPendingUpdateReadBackText,
    kPendingNoTaskText,
    kPendingCancelReadBackText,
    kPendingClaimReadBackText,
    kTaskIdEmptyText,
    kTaskMissingText,
    kTaskElsewhereText,
    kTaskStatusEmptyText,
    kTaskReadBackText,
    kStableFieldsEmptyText,
    kStableIdRepeatedText,
    kStableMetadataJsonText,
    kStableReplyMissingText,
    kStableReplyIdEmptyText,
    kTerminalStatusUnknownText,
    kSuccessNeedsReplyText,
    kStableMessageElsewhereText,
    kSnapshotWriteFailedText,
    kSnapshotElsewhereText,
    kTaskNotFinishingText,
    kTerminalReadBackText,
    kSnapshotSeqNegativeText,
    kSnapshotReadBackText,
    kProjectionJsonText,
    kProjectMissingText,
    kProjectNameEmptyText,
    kProjectFolderEmptyText,
    kProjectReadBackText,
    kProjectFolderTakenText,
    kProjectUpdateReadBackText,
    kProjectBindingEmptyText,
    kProjectBindingReadBackText,
    kDatabaseTooNewText,
    kScheduleJsonText,
    kBadOnceText,
    kBadTimeText,
    kBadWeekdayText,
    kBadUnitText,
    kBadDateText,
    kBadIntervalText,
    kBadAnchorAtText,
    kBadAnchorDateText,
    kScheduleKindUnknownText,
    kPermissionModeUnknownText,
    kScheduledTaskMissingText,
    kScheduledTaskFieldsText,
    kScheduledTaskModelText,
    kScheduledTaskProjectText,
    kScheduledTaskReadBackText,
    kScheduledTaskIdEmptyText,
    kRunIdEmptyText,
    kRunMissingText,
    kRunClaimReadBackText,
    kRunFieldsText,
    kRunReadBackText,
    kRunTakenReadBackText,
    kRunNotQueuedText,
    kRunStartedText,
    kRunNoProjectText,
    kRunLinkedText,
    kRunNotEndedText,
    kRunConversationGoneText,
};

}  // namespace mirevak::store
