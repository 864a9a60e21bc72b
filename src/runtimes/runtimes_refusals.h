/*
 * Lists each refusal text once, as a constant name paired with its wording, and hands the list to
 * MV_REFUSAL_TABLE under the name kRuntimeRefusals. Code that fails picks a constant, fills its
 * "{}" with fmt::format where it has one, and adds a cause behind it. The folder swap, for
 * instance, formats kStagingFolderMissingText with the label and joins the staged path to it.
 */
#pragma once
// Why fetching and installing a tool fails, in the program's own words (see
// base/refusals.h). A text followed by ": " or " " and a cause or a path is
// listed without them; "{}" stands for a name written inside a text.

#include <array>
#include <string_view>

#include "base/refusals.h"

namespace mirevak::runtimes {

// The list is one macro, so every line but the last ends in a backslash, and notes inside it must
// be block comments: a line comment would swallow the entries joined behind it. The number of "{}"
// in a text has to fit the arguments at its use; kShaMismatchText takes the expected digest first
// and the actual one second. kTargetFolderWord and kFolderInUseText are tails that begin with
// their own punctuation, so replace_runtime_dir appends them without a separator. The 1 GiB in
// kDownloadTooLargeText is plain wording and does not follow a limit set in code.
#define MV_RUNTIME_REFUSALS(X)                                                                      \
  /* Fetching the list of tools and downloading one. */                                             \
  X(kParseManifestFailedText, "解析资源清单失败")                                                   \
  X(kFetchManifestFailedText, "拉取资源清单失败")                                                   \
  X(kManifestNoToolText, "资源清单缺少 tools.{}")                                                   \
  X(kManifestNoPlatformText, "资源清单缺少当前平台 {} 下载地址")                                    \
  X(kDownloadFailedText, "下载 {} 失败")                                                            \
  X(kSodiumFailedText, "libsodium 初始化失败")                                                      \
  X(kReadDownloadFailedText, "读取 {} 下载内容失败")                                                \
  X(kDownloadTooLargeText, "下载的 {} 超过 1 GiB 上限")                                             \
  X(kDownloadCheckFailedText, "下载的 {} 校验失败")                                                 \
  X(kShaMismatchText, "SHA-256 应为 {}，实际为 {}")                                                 \
  /* Installing a tool. */                                                                          \
  X(kToolsFolderFailedText, "创建工具目录失败")                                                     \
  X(kDownloadFolderFailedText, "创建 {} 下载临时目录失败")                                          \
  X(kInstallParentUnknownText, "无法解析 {} 安装父目录")                                            \
  X(kExtractFolderFailedText, "创建 {} 解压临时目录失败")                                           \
  X(kStagingFolderFailedText, "创建 {} 安装临时目录失败")                                           \
  X(kNoExecutableText, "下载的 {} 包缺少可执行 {}")                                                 \
  X(kInstallCheckFailedText, "{} 安装后校验失败")                                                   \
  X(kStagingFolderMissingText, "{} 安装临时目录不存在")                                             \
  X(kInstallParentFailedText, "创建 {} 安装父目录失败")                                             \
  X(kReplaceFailedText, "替换运行时目录失败")                                                       \
  X(kTargetFolderWord, "，目标目录")                                                                \
  X(kFolderInUseText, "；目录可能正被运行中的进程占用，请关闭 Mirevak/Codex/FFmpeg 相关任务后重试") \
  X(kSerializeVersionFailedText, "序列化 {} 版本文件失败")                                          \
  X(kWriteVersionFailedText, "写入 {} 版本文件失败")                                                \
  /* Unpacking an archive. */                                                                       \
  X(kReadZipEntryFailedText, "读取 zip 条目失败")                                                   \
  X(kReadTarEntryFailedText, "读取 runtime tar.gz 条目失败")                                        \
  X(kTarBadPathText, "runtime tar.gz 包含非法路径")                                                 \
  X(kExtractTarEntryFailedText, "解压 runtime tar.gz 条目失败")                                     \
  X(kExtractFolderCreateFailedText, "创建解压目录失败")                                             \
  X(kExtractParentFailedText, "创建解压父目录失败")                                                 \
  X(kExtractFileCreateFailedText, "创建解压文件失败")                                               \
  X(kExtractFileWriteFailedText, "写入解压文件失败")                                                \
  X(kOpenZipFailedText, "打开 zip 失败")                                                            \
  X(kArchiveFormatUnknownText, "不支持的 runtime 压缩包格式")                                       \
  X(kCreateFolderFailedText, "创建目录失败")                                                        \
  X(kReadFolderFailedText, "读取目录失败")                                                          \
  X(kReadFolderEntryFailedText, "读取目录项失败")                                                   \
  X(kCopyFileFailedText, "复制文件失败")
// X is a parameter of the list, so the table macro decides what each pair of name and text
// becomes. The list macro is dropped right after this use, so code that includes the header sees
// what the table made of it and cannot expand the list again.
MV_REFUSAL_TABLE(kRuntimeRefusals, MV_RUNTIME_REFUSALS)
#undef MV_RUNTIME_REFUSALS

}  // namespace mirevak::runtimes
