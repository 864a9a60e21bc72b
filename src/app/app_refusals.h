/*
 * Holds the fixed Chinese refusal texts of the application's commands as one macro list, each text
 * paired with an identifier. MV_REFUSAL_TABLE, from base/refusals.h, receives the whole list
 * together with the name kAppRefusals, so a name and its text are written once, side by side. The
 * list macro exists only between its definition and the #undef, so code that includes this header
 * cannot expand it again. The texts are plain literals with no values filled in:
 * kLogArchiveTooLargeText spells out 50MB itself, so it does not follow a change to a limit kept
 * elsewhere.
 */
#pragma once
// Why the application's own commands refuse what the page asked, in the
// program's own words (see base/refusals.h). A text followed by ": " and a
// cause or a name is listed without them.

#include <array>
#include <string_view>

#include "base/refusals.h"

namespace mirevak::app {

// X stands for a macro supplied by whoever expands the list; it is applied once per entry to an
// identifier and a string literal, as in X(kApiKeyEmptyText, "API Key 不能为空"). The list is one
// logical line: every line but the last ends in a backslash, so an entry appended at the end needs
// a backslash added to the line before it. Group headings must stay block comments: lines are
// joined before comments are removed, so a line comment would swallow all entries after it.
#define MV_APP_REFUSALS(X)                                                                         \
  /* Settings: starting with the system, custom models, the workspace folder. */                   \
  X(kEnableAutoLaunchFailedText, "启用开机自启失败")                                               \
  X(kDisableAutoLaunchFailedText, "禁用开机自启失败")                                              \
  X(kCheckAutoLaunchFailedText, "检查开机自启状态失败")                                            \
  X(kQueryAutoLaunchFailedText, "获取开机自启状态失败")                                            \
  X(kNoAppPathText, "无法获取应用路径")                                                            \
  X(kCreateAutoLaunchFailedText, "创建开机自启项失败")                                             \
  X(kProviderEmptyText, "模型提供商不能为空")                                                      \
  X(kApiKeyEmptyText, "API Key 不能为空")                                                          \
  X(kBaseUrlEmptyText, "基础 URL 不能为空")                                                        \
  X(kModelNameEmptyText, "模型名称不能为空")                                                       \
  X(kModelIdEmptyText, "模型 ID 不能为空")                                                         \
  X(kWorkspaceNestedText, "新旧工作目录不能互为父子目录")                                          \
  X(kWorkspaceNameTakenText, "新工作目录已存在同名内容")                                           \
  X(kWorkspaceNotFolderText, "当前工作目录不是目录")                                               \
  X(kWorkspaceNotAbsoluteText, "工作目录必须是绝对路径")                                           \
  X(kWorkspaceIsFileText, "工作目录不能指向已有文件")                                              \
  X(kWorkspaceRollbackBlockedText, "回滚工作目录失败，原路径已存在")                               \
  /* The slots that bound the agent's turns across running copies. */                              \
  X(kForeignSlotFolderText, "拒绝清理非 MirevakVorn 管理的并发目录")                               \
  X(kCreateSlotRootFailedText, "创建全局并发根目录失败")                                           \
  X(kCreateSlotFolderFailedText, "创建全局并发实例目录失败")                                       \
  X(kSlotFolderCollisionsText, "随机目录连续冲突")                                                 \
  X(kResolveSlotRootFailedText, "解析全局并发根目录失败")                                          \
  X(kResolveSlotFolderFailedText, "解析全局并发实例目录失败")                                      \
  X(kRemoveSlotFolderFailedText, "清理全局并发实例目录失败")                                       \
  /* The window: clipboard, links, theme, the update page, the local database. */                  \
  X(kClipboardTaskFailedText, "剪贴板任务执行失败")                                                \
  X(kClipboardWriteFailedText, "写入系统剪贴板失败")                                               \
  X(kOpenLinkFailedText, "打开链接失败")                                                           \
  X(kSetThemeFailedText, "设置主题失败")                                                           \
  X(kOpenUpdatePageFailedText, "打开更新页面失败")                                                 \
  X(kStoreUnavailableText, "本地数据库无法打开，会话数据暂不可用（请修复或移走数据库文件后重启）") \
  /* Diagnostics: logs, their archive and the issue report. */                                     \
  X(kCreateLogFolderFailedText, "创建日志目录失败")                                                \
  X(kOpenLogFolderFailedText, "打开日志目录失败")                                                  \
  X(kReadLogFileFailedText, "读取日志文件失败")                                                    \
  X(kCopyLogFileFailedText, "复制日志文件失败")                                                    \
  X(kCreateLogArchiveFailedText, "创建日志压缩包失败")                                             \
  X(kWriteLogArchiveFailedText, "写入日志压缩包失败")                                              \
  X(kFinishLogArchiveFailedText, "完成日志压缩包失败")                                             \
  X(kLogArchiveTaskFailedText, "日志压缩任务执行失败")                                             \
  X(kWriteReportArchiveFailedText, "写入会话上报压缩包失败")                                       \
  X(kReportTaskFailedText, "会话上报日志打包任务执行失败")                                         \
  X(kCreateReportArchiveFailedText, "创建会话上报压缩包失败")                                      \
  X(kSerializeReportFailedText, "序列化会话上报内容失败")                                          \
  X(kFinishReportArchiveFailedText, "完成会话上报压缩包失败")                                      \
  X(kIssueSummaryEmptyText, "错误描述不能为空")                                                    \
  X(kLogArchiveMissingText, "日志压缩包不存在")                                                    \
  X(kLogArchiveNotZipText, "日志文件必须是 ZIP 格式")                                              \
  X(kLogArchiveNameEmptyText, "日志文件名不能为空")                                                \
  X(kLogArchiveTooLargeText, "日志文件大小不能超过50MB")                                           \
  X(kReadUploadResponseFailedText, "读取错误日志上传响应失败")                                     \
  X(kParseUploadResponseFailedText, "解析错误日志上传响应失败")                                    \
  X(kUploadFailedText, "错误日志上传失败")
// The list is passed by its bare name. A function-like macro is expanded only where a parenthesis
// follows, so MV_APP_REFUSALS arrives here unexpanded, as a name the table macro can apply to an X
// of its own. The #undef has to stay below this line, because the table is expanded here; with the
// list already undefined, its name would be left in the code as an unknown identifier.
MV_REFUSAL_TABLE(kAppRefusals, MV_APP_REFUSALS)
#undef MV_APP_REFUSALS

}  // namespace mirevak::app
