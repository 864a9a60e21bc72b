#pragma once
// Why fetching and installing a tool fails, in the program's own words (see
// base/refusals.h). A text followed by ": " or " " and a cause or a path is
// listed without them; "{}" stands for a name written inside a text.

#include <array>
#include <string_view>

namespace mirevak::runtimes {

// Fetching the list of tools and downloading one.
inline constexpr std::string_view kParseManifestFailedText = "解析资源清单失败";
inline constexpr std::string_view kFetchManifestFailedText = "拉取资源清单失败";
inline constexpr std::string_view kManifestNoToolText = "资源清单缺少 tools.{}";
inline constexpr std::string_view kManifestNoPlatformText = "资源清单缺少当前平台 {} 下载地址";
inline constexpr std::string_view kDownloadFailedText = "下载 {} 失败";
inline constexpr std::string_view kSodiumFailedText = "libsodium 初始化失败";
inline constexpr std::string_view kReadDownloadFailedText = "读取 {} 下载内容失败";
inline constexpr std::string_view kDownloadTooLargeText = "下载的 {} 超过 1 GiB 上限";
inline constexpr std::string_view kDownloadCheckFailedText = "下载的 {} 校验失败";
inline constexpr std::string_view kShaMismatchText = "SHA-256 应为 {}，实际为 {}";

// Installing a tool.
inline constexpr std::string_view kToolsFolderFailedText = "创建工具目录失败";
inline constexpr std::string_view kDownloadFolderFailedText = "创建 {} 下载临时目录失败";
inline constexpr std::string_view kInstallParentUnknownText = "无法解析 {} 安装父目录";
inline constexpr std::string_view kExtractFolderFailedText = "创建 {} 解压临时目录失败";
inline constexpr std::string_view kStagingFolderFailedText = "创建 {} 安装临时目录失败";
inline constexpr std::string_view kNoExecutableText = "下载的 {} 包缺少可执行 {}";
inline constexpr std::string_view kInstallCheckFailedText = "{} 安装后校验失败";
inline constexpr std::string_view kStagingFolderMissingText = "{} 安装临时目录不存在";
inline constexpr std::string_view kInstallParentFailedText = "创建 {} 安装父目录失败";
inline constexpr std::string_view kReplaceFailedText = "替换运行时目录失败";
inline constexpr std::string_view kTargetFolderWord = "，目标目录";
inline constexpr std::string_view kFolderInUseText =
    "；目录可能正被运行中的进程占用，请关闭 Mirevak/Codex/FFmpeg 相关任务后重试";
inline constexpr std::string_view kSerializeVersionFailedText = "序列化 {} 版本文件失败";
inline constexpr std::string_view kWriteVersionFailedText = "写入 {} 版本文件失败";

// Unpacking an archive.
inline constexpr std::string_view kReadZipEntryFailedText = "读取 zip 条目失败";
inline constexpr std::string_view kReadTarEntryFailedText = "读取 runtime tar.gz 条目失败";
inline constexpr std::string_view kTarBadPathText = "runtime tar.gz 包含非法路径";
inline constexpr std::string_view kExtractTarEntryFailedText = "解压 runtime tar.gz 条目失败";
inline constexpr std::string_view kExtractFolderCreateFailedText = "创建解压目录失败";
inline constexpr std::string_view kExtractParentFailedText = "创建解压父目录失败";
inline constexpr std::string_view kExtractFileCreateFailedText = "创建解压文件失败";
inline constexpr std::string_view kExtractFileWriteFailedText = "写入解压文件失败";
inline constexpr std::string_view kOpenZipFailedText = "打开 zip 失败";
inline constexpr std::string_view kArchiveFormatUnknownText = "不支持的 runtime 压缩包格式";
inline constexpr std::string_view kCreateFolderFailedText = "创建目录失败";
inline constexpr std::string_view kReadFolderFailedText = "读取目录失败";
inline constexpr std::string_view kReadFolderEntryFailedText = "读取目录项失败";
inline constexpr std::string_view kCopyFileFailedText = "复制文件失败";

inline constexpr std::array kRuntimeRefusals = {
    kParseManifestFailedText,
    kFetchManifestFailedText,
    kManifestNoToolText,
    kManifestNoPlatformText,
    kDownloadFailedText,
    kSodiumFailedText,
    kReadDownloadFailedText,
    kDownloadTooLargeText,
    kDownloadCheckFailedText,
    kShaMismatchText,
    kToolsFolderFailedText,
    kDownloadFolderFailedText,
    kInstallParentUnknownText,
    kExtractFolderFailedText,
    kStagingFolderFailedText,
    kNoExecutableText,
    kInstallCheckFailedText,
    kStagingFolderMissingText,
    kInstallParentFailedText,
    kReplaceFailedText,
    kTargetFolderWord,
    kFolderInUseText,
    kSerializeVersionFailedText,
    kWriteVersionFailedText,
    kReadZipEntryFailedText,
    kReadTarEntryFailedText,
    kTarBadPathText,
    kExtractTarEntryFailedText,
    kExtractFolderCreateFailedText,
    kExtractParentFailedText,
    kExtractFileCreateFailedText,
    kExtractFileWriteFailedText,
    kOpenZipFailedText,
    kArchiveFormatUnknownText,
    kCreateFolderFailedText,
    kReadFolderFailedText,
    kReadFolderEntryFailedText,
    kCopyFileFailedText,
};

}  // namespace mirevak::runtimes
