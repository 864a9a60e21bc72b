/*
 * Keeps the agent's failure texts in one list macro, which a table macro from base/refusals.h then
 * expands under the name kAgentRefusals. Code that fails names a constant instead of spelling out
 * the words: AgentClient::submit, for one, wraps kQueuedCancelText in an AppError when a request
 * is cancelled while it waits at the gate. The list macro exists only between its definition and
 * the #undef, so it does not leak into the files that include this header.
 */
#pragma once
// Why a turn or a request to Codex fails, in the program's own words (see
// base/refusals.h): the texts of command errors and of a turn's error, which
// the page shows. A text followed by ": " or " " and a cause, a path or a
// name is listed without them.

#include <array>
#include <string_view>

#include "base/refusals.h"

namespace mirevak::agent {

// Each X pairs a constant's name with its text. The list is one logical line: every row but the
// last needs its trailing backslash, and notes inside must be block comments, since a // would
// swallow all the rows after it. Some entries are pieces to be joined to other text:
// kRuntimePrepFailedText begins with "；" and ends with "：", and the two Field entries begin with
// "，" and end with "=". The figures in the texts, such as 32 MiB and 20 seconds, are plain
// literals, so a changed limit does not change them.
#define MV_AGENT_REFUSALS(X)                                                          \
  /* Starting Codex and talking with it. */                                           \
  X(kNoCodexRuntimeText, "启动时未找到可用的 Codex runtime")                          \
  X(kNoFfmpegRuntimeText, "启动时未找到下载的 FFmpeg runtime")                        \
  X(kNoNodeRuntimeText, "启动时未找到下载的 Node runtime")                            \
  X(kLaunchFailedText, "启动 codex app-server --listen stdio:// 失败")                \
  X(kNoCodexExecutableText, "未找到 Codex 可执行文件")                                \
  X(kNoAgentLeafText, "无法为 Codex 创建独立的 cgroup，未启动 Codex")                 \
  X(kNoWorkingFolderText, "Codex 工作目录不存在")                                     \
  X(kRuntimePrepFailedText, "；运行时准备失败：")                                     \
  X(kNoStdoutText, "无法打开 Codex app-server stdout")                                \
  X(kNoStdinText, "无法打开 Codex app-server stdin")                                  \
  X(kStdinClosedText, "写入 Codex app-server stdin 失败: stdin 已关闭")               \
  X(kStdinWriteFailedText, "写入 Codex app-server stdin 失败")                        \
  X(kStdoutReadFailedText, "读取 Codex app-server stdout 失败")                       \
  X(kCancelledText, "Codex 请求已取消")                                               \
  X(kQueuedCancelText, "Codex 请求已在排队时被取消")                                  \
  X(kStdoutClosedText, "Codex app-server stdout 已关闭")                              \
  X(kLineTooLongText, "Codex app-server 输出的一行超过 32 MiB 上限")                  \
  X(kNoStartupReplyText, "Codex app-server 未在 20 秒内响应")                         \
  X(kStdoutNotUtf8Text, "Codex app-server stdout 不是 UTF-8: invalid utf-8 sequence") \
  X(kOutputJsonFailedText, "Codex 输出 JSON 解析失败")                                \
  X(kNoThreadIdInStartText, "Codex thread/start 响应缺少 threadId")                   \
  X(kCodexWorkDirEmptyText, "Codex 工作目录不能为空")                                 \
  X(kNoPidText, "Codex 子进程缺少有效 PID")                                           \
  X(kEndGroupFailedText, "结束 Codex 进程组失败")                                     \
  X(kEndTreeFailedText, "结束 Codex 进程树失败")                                      \
  X(kStderrReaderTimedOutText, "等待 Codex stderr reader 超时")                       \
  /* A turn's outcome. */                                                             \
  X(kRequestEmptyText, "Codex 请求内容不能为空")                                      \
  X(kNoThreadIdText, "Codex 未返回 thread id")                                        \
  X(kNoReplyText, "大模型未返回回复")                                                 \
  X(kModelErrorWord, "大模型报错")                                                    \
  X(kModelErrorLead, "大模型报错：")                                                  \
  X(kCompactFailedText, "上下文压缩失败（Failed to run pre-sampling compact）")       \
  X(kExitStatusField, "，exit_status=")                                               \
  X(kStderrTailField, "，stderr_tail=")                                               \
  /* Image attachments. */                                                            \
  X(kImageOutsideText, "图片附件必须位于当前项目目录内")                              \
  X(kImageUnreadableText, "无法读取图片附件")                                         \
  X(kImageUnopenableText, "无法打开图片附件")                                         \
  X(kImageFormatUnknownText, "无法识别图片附件格式")                                  \
  X(kImageUnparsableText, "无法解析图片附件")                                         \
  X(kImageUnconvertibleText, "无法转换图片附件")                                      \
  X(kPictureTooManyPixelsText, "图片附件的像素超过上限，未发送")                      \
  X(kImageCacheFolderFailedText, "无法创建 Codex 图片缓存目录")                       \
  X(kImageCacheWriteFailedText, "无法写入 Codex 图片缓存")                            \
  X(kImageProjectUnreadableText, "无法读取项目目录用于图片附件")                      \
  /* Skills and Codex's home. */                                                      \
  X(kSkillsFolderUnreadableText, "读取 agent-skills 目录失败")                        \
  X(kSkillsEntryUnreadableText, "读取 agent-skills 条目失败")                         \
  X(kNoHomeText, "无法解析用户 home 目录")                                            \
  X(kCodexHomeFailedText, "创建 Codex home 失败")                                     \
  X(kIsolatedHomeFailedText, "创建 Codex 隔离 home 失败")                             \
  X(kFolderEntryUnreadableText, "读取目录条目失败")                                   \
  X(kCopySkillFailedText, "复制 skill 文件失败")                                      \
  X(kCleanSkillsFailedText, "清理 Codex 临时 skill 目录失败")                         \
  X(kMakeSkillsFailedText, "创建 Codex 临时 skill 目录失败")                          \
  X(kNotValidJsonText, "不是有效 JSON")
// The list is passed by name, so it must still be defined here; the #undef can only come after
// this line. A new text needs just a row in the list, with a name not yet used in this namespace.
// Some texts share their opening words and should be changed together: kModelErrorLead is
// kModelErrorWord plus "：", and kStdinClosedText is kStdinWriteFailedText followed by its cause.
MV_REFUSAL_TABLE(kAgentRefusals, MV_AGENT_REFUSALS)
#undef MV_AGENT_REFUSALS

}  // namespace mirevak::agent
