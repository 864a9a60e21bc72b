#pragma once
// Why the application's own commands refuse what the page asked, in the
// program's own words (see base/refusals.h). A text followed by ": " and a
// cause or a name is listed without them.

#include <array>
#include <string_view>

namespace mirevak::app {

// Settings: starting with the system, custom models, the workspace folder.
inline constexpr std::string_view kEnableAutoLaunchFailedText = "启用开机自启失败";
inline constexpr std::string_view kDisableAutoLaunchFailedText = "禁用开机自启失败";
inline constexpr std::string_view kCheckAutoLaunchFailedText = "检查开机自启状态失败";
inline constexpr std::string_view kQueryAutoLaunchFailedText = "获取开机自启状态失败";
inline constexpr std::string_view kNoAppPathText = "无法获取应用路径";
inline constexpr std::string_view kCreateAutoLaunchFailedText = "创建开机自启项失败";
inline constexpr std::string_view kProviderEmptyText = "模型提供商不能为空";
inline constexpr std::string_view kApiKeyEmptyText = "API Key 不能为空";
inline constexpr std::string_view kBaseUrlEmptyText = "基础 URL 不能为空";
inline constexpr std::string_view kModelNameEmptyText = "模型名称不能为空";
inline constexpr std::string_view kModelIdEmptyText = "模型 ID 不能为空";
inline constexpr std::string_view kWorkspaceNestedText = "新旧工作目录不能互为父子目录";
inline constexpr std::string_view kWorkspaceNameTakenText = "新工作目录已存在同名内容";
inline constexpr std::string_view kWorkspaceNotFolderText = "当前工作目录不是目录";
inline constexpr std::string_view kWorkspaceNotAbsoluteText = "工作目录必须是绝对路径";
inline constexpr std::string_view kWorkspaceIsFileText = "工作目录不能指向已有文件";
inline constexpr std::string_view kWorkspaceRollbackBlockedText = "回滚工作目录失败，原路径已存在";

// The slots that bound the agent's turns across running copies.
inline constexpr std::string_view kForeignSlotFolderText = "拒绝清理非 MirevakVorn 管理的并发目录";
inline constexpr std::string_view kCreateSlotRootFailedText = "创建全局并发根目录失败";
inline constexpr std::string_view kCreateSlotFolderFailedText = "创建全局并发实例目录失败";
inline constexpr std::string_view kSlotFolderCollisionsText = "随机目录连续冲突";
inline constexpr std::string_view kResolveSlotRootFailedText = "解析全局并发根目录失败";
inline constexpr std::string_view kResolveSlotFolderFailedText = "解析全局并发实例目录失败";
inline constexpr std::string_view kRemoveSlotFolderFailedText = "清理全局并发实例目录失败";

// The window: clipboard, links, theme, the update page, the local database.
inline constexpr std::string_view kClipboardTaskFailedText = "剪贴板任务执行失败";
inline constexpr std::string_view kClipboardWriteFailedText = "写入系统剪贴板失败";
inline constexpr std::string_view kOpenLinkFailedText = "打开链接失败";
inline constexpr std::string_view kSetThemeFailedText = "设置主题失败";
inline constexpr std::string_view kOpenUpdatePageFailedText = "打开更新页面失败";
inline constexpr std::string_view kStoreUnavailableText =
    "本地数据库无法打开，会话数据暂不可用（请修复或移走数据库文件后重启）";

// Diagnostics: logs, their archive and the issue report.
inline constexpr std::string_view kCreateLogFolderFailedText = "创建日志目录失败";
inline constexpr std::string_view kOpenLogFolderFailedText = "打开日志目录失败";
inline constexpr std::string_view kReadLogFileFailedText = "读取日志文件失败";
inline constexpr std::string_view kCopyLogFileFailedText = "复制日志文件失败";
inline constexpr std::string_view kCreateLogArchiveFailedText = "创建日志压缩包失败";
inline constexpr std::string_view kWriteLogArchiveFailedText = "写入日志压缩包失败";
inline constexpr std::string_view kFinishLogArchiveFailedText = "完成日志压缩包失败";
inline constexpr std::string_view kLogArchiveTaskFailedText = "日志压缩任务执行失败";
inline constexpr std::string_view kWriteReportArchiveFailedText = "写入会话上报压缩包失败";
inline constexpr std::string_view kReportTaskFailedText = "会话上报日志打包任务执行失败";
inline constexpr std::string_view kCreateReportArchiveFailedText = "创建会话上报压缩包失败";
inline constexpr std::string_view kSerializeReportFailedText = "序列化会话上报内容失败";
inline constexpr std::string_view kFinishReportArchiveFailedText = "完成会话上报压缩包失败";
inline constexpr std::string_view kIssueSummaryEmptyText = "错误描述不能为空";
inline constexpr std::string_view kLogArchiveMissingText = "日志压缩包不存在";
inline constexpr std::string_view kLogArchiveNotZipText = "日志文件必须是 ZIP 格式";
inline constexpr std::string_view kLogArchiveNameEmptyText = "日志文件名不能为空";
inline constexpr std::string_view kLogArchiveTooLargeText = "日志文件大小不能超过50MB";
inline constexpr std::string_view kReadUploadResponseFailedText = "读取错误日志上传响应失败";
inline constexpr std::string_view kParseUploadResponseFailedText = "解析错误日志上传响应失败";
inline constexpr std::string_view kUploadFailedText = "错误日志上传失败";

inline constexpr std::array kAppRefusals = {
    kEnableAutoLaunchFailedText,
    kDisableAutoLaunchFailedText,
    kCheckAutoLaunchFailedText,
    kQueryAutoLaunchFailedText,
    kNoAppPathText,
    kCreateAutoLaunchFailedText,
    kProviderEmptyText,
    kApiKeyEmptyText,
    kBaseUrlEmptyText,
    kModelNameEmptyText,
    kModelIdEmptyText,
    kWorkspaceNestedText,
    kWorkspaceNameTakenText,
    kWorkspaceNotFolderText,
    kWorkspaceNotAbsoluteText,
    kWorkspaceIsFileText,
    kWorkspaceRollbackBlockedText,
    kForeignSlotFolderText,
    kCreateSlotRootFailedText,
    kCreateSlotFolderFailedText,
    kSlotFolderCollisionsText,
    kResolveSlotRootFailedText,
    kResolveSlotFolderFailedText,
    kRemoveSlotFolderFailedText,
    kClipboardTaskFailedText,
    kClipboardWriteFailedText,
    kOpenLinkFailedText,
    kSetThemeFailedText,
    kOpenUpdatePageFailedText,
    kStoreUnavailableText,
    kCreateLogFolderFailedText,
    kOpenLogFolderFailedText,
    kReadLogFileFailedText,
    kCopyLogFileFailedText,
    kCreateLogArchiveFailedText,
    kWriteLogArchiveFailedText,
    kFinishLogArchiveFailedText,
    kLogArchiveTaskFailedText,
    kWriteReportArchiveFailedText,
    kReportTaskFailedText,
    kCreateReportArchiveFailedText,
    kSerializeReportFailedText,
    kFinishReportArchiveFailedText,
    kIssueSummaryEmptyText,
    kLogArchiveMissingText,
    kLogArchiveNotZipText,
    kLogArchiveNameEmptyText,
    kLogArchiveTooLargeText,
    kReadUploadResponseFailedText,
    kParseUploadResponseFailedText,
    kUploadFailedText,
};

}  // namespace mirevak::app
