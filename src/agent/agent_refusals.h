#pragma once
// Why a turn or a request to Codex fails, in the program's own words (see
// base/refusals.h): the texts of command errors and of a turn's error, which
// the page shows. A text followed by ": " or " " and a cause, a path or a
// name is listed without them.

#include <array>
#include <string_view>

namespace mirevak::agent {

// Starting Codex and talking with it.
inline constexpr std::string_view kNoCodexRuntimeText = "启动时未找到可用的 Codex runtime";
inline constexpr std::string_view kNoFfmpegRuntimeText = "启动时未找到下载的 FFmpeg runtime";
inline constexpr std::string_view kNoNodeRuntimeText = "启动时未找到下载的 Node runtime";
inline constexpr std::string_view kLaunchFailedText = "启动 codex app-server --listen stdio:// 失败";
inline constexpr std::string_view kNoCodexExecutableText = "未找到 Codex 可执行文件";
inline constexpr std::string_view kNoAgentLeafText = "无法为 Codex 创建独立的 cgroup，未启动 Codex";
inline constexpr std::string_view kNoWorkingFolderText = "Codex 工作目录不存在";
inline constexpr std::string_view kRuntimePrepFailedText = "；运行时准备失败：";
inline constexpr std::string_view kNoStdoutText = "无法打开 Codex app-server stdout";
inline constexpr std::string_view kNoStdinText = "无法打开 Codex app-server stdin";
inline constexpr std::string_view kStdinClosedText = "写入 Codex app-server stdin 失败: stdin 已关闭";
inline constexpr std::string_view kStdinWriteFailedText = "写入 Codex app-server stdin 失败";
inline constexpr std::string_view kStdoutReadFailedText = "读取 Codex app-server stdout 失败";
inline constexpr std::string_view kCancelledText = "Codex 请求已取消";
inline constexpr std::string_view kQueuedCancelText = "Codex 请求已在排队时被取消";
inline constexpr std::string_view kStdoutClosedText = "Codex app-server stdout 已关闭";
inline constexpr std::string_view kLineTooLongText = "Codex app-server 输出的一行超过 32 MiB 上限";
inline constexpr std::string_view kNoStartupReplyText = "Codex app-server 未在 20 秒内响应";
inline constexpr std::string_view kStdoutNotUtf8Text = "Codex app-server stdout 不是 UTF-8: invalid utf-8 sequence";
inline constexpr std::string_view kOutputJsonFailedText = "Codex 输出 JSON 解析失败";
inline constexpr std::string_view kNoThreadIdInStartText = "Codex thread/start 响应缺少 threadId";
inline constexpr std::string_view kCodexWorkDirEmptyText = "Codex 工作目录不能为空";
inline constexpr std::string_view kNoPidText = "Codex 子进程缺少有效 PID";
inline constexpr std::string_view kEndGroupFailedText = "结束 Codex 进程组失败";
inline constexpr std::string_view kEndTreeFailedText = "结束 Codex 进程树失败";
inline constexpr std::string_view kStderrReaderTimedOutText = "等待 Codex stderr reader 超时";

// A turn's outcome.
inline constexpr std::string_view kRequestEmptyText = "Codex 请求内容不能为空";
inline constexpr std::string_view kNoThreadIdText = "Codex 未返回 thread id";
inline constexpr std::string_view kNoReplyText = "大模型未返回回复";
inline constexpr std::string_view kModelErrorWord = "大模型报错";
inline constexpr std::string_view kModelErrorLead = "大模型报错：";
inline constexpr std::string_view kCompactFailedText = "上下文压缩失败（Failed to run pre-sampling compact）";
inline constexpr std::string_view kExitStatusField = "，exit_status=";
inline constexpr std::string_view kStderrTailField = "，stderr_tail=";

// Image attachments.
inline constexpr std::string_view kImageOutsideText = "图片附件必须位于当前项目目录内";
inline constexpr std::string_view kImageUnreadableText = "无法读取图片附件";
inline constexpr std::string_view kImageUnopenableText = "无法打开图片附件";
inline constexpr std::string_view kImageFormatUnknownText = "无法识别图片附件格式";
inline constexpr std::string_view kImageUnparsableText = "无法解析图片附件";
inline constexpr std::string_view kImageUnconvertibleText = "无法转换图片附件";
inline constexpr std::string_view kPictureTooManyPixelsText = "图片附件的像素超过上限，未发送";
inline constexpr std::string_view kImageCacheFolderFailedText = "无法创建 Codex 图片缓存目录";
inline constexpr std::string_view kImageCacheWriteFailedText = "无法写入 Codex 图片缓存";
inline constexpr std::string_view kImageProjectUnreadableText = "无法读取项目目录用于图片附件";

// Skills and Codex's home.
inline constexpr std::string_view kSkillsFolderUnreadableText = "读取 agent-skills 目录失败";
inline constexpr std::string_view kSkillsEntryUnreadableText = "读取 agent-skills 条目失败";
inline constexpr std::string_view kNoHomeText = "无法解析用户 home 目录";
inline constexpr std::string_view kCodexHomeFailedText = "创建 Codex home 失败";
inline constexpr std::string_view kIsolatedHomeFailedText = "创建 Codex 隔离 home 失败";
inline constexpr std::string_view kFolderEntryUnreadableText = "读取目录条目失败";
inline constexpr std::string_view kCopySkillFailedText = "复制 skill 文件失败";
inline constexpr std::string_view kCleanSkillsFailedText = "清理 Codex 临时 skill 目录失败";
inline constexpr std::string_view kMakeSkillsFailedText = "创建 Codex 临时 skill 目录失败";
inline constexpr std::string_view kNotValidJsonText = "不是有效 JSON";

inline constexpr std::array kAgentRefusals = {
    kNoCodexRuntimeText,
    kNoFfmpegRuntimeText,
    kNoNodeRuntimeText,
    kLaunchFailedText,
    kNoCodexExecutableText,
    kNoAgentLeafText,
    kNoWorkingFolderText,
    kRuntimePrepFailedText,
    kNoStdoutText,
    kNoStdinText,
    kStdinClosedText,
    kStdinWriteFailedText,
    kStdoutReadFailedText,
    kCancelledText,
    kQueuedCancelText,
    kStdoutClosedText,
    kLineTooLongText,
    kNoStartupReplyText,
    kStdoutNotUtf8Text,
    kOutputJsonFailedText,
    kNoThreadIdInStartText,
    kCodexWorkDirEmptyText,
    kNoPidText,
    kEndGroupFailedText,
    kEndTreeFailedText,
    kStderrReaderTimedOutText,
    kRequestEmptyText,
    kNoThreadIdText,
    kNoReplyText,
    kModelErrorWord,
    kModelErrorLead,
    kCompactFailedText,
    kExitStatusField,
    kStderrTailField,
    kImageOutsideText,
    kImageUnreadableText,
    kImageUnopenableText,
    kImageFormatUnknownText,
    kImageUnparsableText,
    kImageUnconvertibleText,
    kPictureTooManyPixelsText,
    kImageCacheFolderFailedText,
    kImageCacheWriteFailedText,
    kImageProjectUnreadableText,
    kSkillsFolderUnreadableText,
    kSkillsEntryUnreadableText,
    kNoHomeText,
    kCodexHomeFailedText,
    kIsolatedHomeFailedText,
    kFolderEntryUnreadableText,
    kCopySkillFailedText,
    kCleanSkillsFailedText,
    kMakeSkillsFailedText,
    kNotValidJsonText,
};

}  // namespace mirevak::agent
