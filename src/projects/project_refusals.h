/*
 * Keeps the refusal texts of the project commands in one macro list, so that a name and its
 * wording stand side by side. The list is expanded once, inside the namespace, and code there uses
 * the names directly: load_project_in_store fails with kProjectMissingText, and secure_random_u32
 * joins kRandomFailedText to a system cause.
 */
#pragma once
// Why the project commands refuse what the page asked, in the program's own
// words (see base/refusals.h). A text followed by ": " and a cause or a name
// (kOpenFileFailedText, kGrantFailedText) is listed without them.

#include <array>
#include <string_view>

#include "base/refusals.h"

namespace mirevak::projects {

// An entry is X(name, text), where X is whatever macro the list is handed to. The whole list is
// one logical line, so every line except the last needs its closing backslash, and an entry added
// at the end needs one put on the line before it. Notes in between must use the block form, since
// a line comment would swallow the entries joined after it. The 32 MiB in kDocumentTooLargeText is
// plain wording, not computed from a limit, so it has to be kept in step by hand.
#define MV_PROJECT_REFUSALS(X)                                                      \
  /* Projects. */                                                                   \
  X(kProjectMissingText, "项目不存在")                                              \
  X(kProjectPathNotAbsoluteText, "项目路径必须是绝对路径")                          \
  X(kProjectPathNotFolderText, "项目路径不是已存在的目录")                          \
  X(kProjectAtRootText, "不能把文件系统根目录添加为项目")                           \
  X(kNoManagedFolderText, "无法创建唯一的托管项目目录")                             \
  X(kRandomFailedText, "生成随机数失败")                                            \
  X(kGitNotUtf8Text, "Git 输出不是 UTF-8 文本")                                     \
  /* Reading files. */                                                              \
  X(kFilePathEmptyText, "文件路径不能为空")                                         \
  X(kNotAFileText, "路径不是文件")                                                  \
  X(kNotAFolderText, "路径不是目录")                                                \
  X(kTooLargeToPreviewText, "文件过大，无法预览")                                   \
  X(kDocumentTooLargeText, "项目文档超过 32 MiB，无法读取")                         \
  X(kBinaryFileText, "二进制文件无法预览")                                          \
  X(kNotUtf8Text, "文件不是 UTF-8 文本")                                            \
  X(kDocxUnopenableText, "DOCX 文件无法打开")                                       \
  X(kDocxNoBodyText, "DOCX 文件缺少正文内容")                                       \
  X(kDocxBodyNotUtf8Text, "DOCX 正文不是 UTF-8 XML")                                \
  X(kDocxBodyUnparsableText, "DOCX 正文 XML 解析失败")                              \
  /* Writing and importing files. */                                                \
  X(kDocxNotSavedText, "DOCX 预览不可直接保存，请用系统应用编辑")                   \
  X(kGroupingPlanText, "视频分组方案必须通过受控保存器保存")                        \
  X(kFileNameEmptyText, "文件名不能为空")                                           \
  X(kFileNameHasPathText, "文件名不能包含路径")                                     \
  X(kBase64InvalidText, "附件内容不是有效的 base64")                                \
  X(kImportOnlyFilesText, "只能导入文件")                                           \
  X(kImportConfigFileText, "不能导入配置目录中的文件")                              \
  X(kTargetNotFolderText, "目标路径不是目录")                                       \
  /* Opening files and folders with the system, and admitting media to the page. */ \
  X(kOpenProjectFolderFailedText, "打开项目文件夹失败")                             \
  X(kOpenFileFailedText, "打开文件失败")                                            \
  X(kOpenFolderFailedText, "打开文件夹失败")                                        \
  X(kGrantFailedText, "授权本地媒体文件失败")                                       \
  X(kNotMediaText, "不是媒体文件")                                                  \
  X(kGrantConfigFileText, "不能授权配置目录中的文件")                               \
  X(kGrantOutsideText, "文件不在项目目录或录屏目录内")
// The list must still be defined here, where it is expanded; undefining it afterwards keeps the
// helper macro out of the files that include this header.
MV_REFUSAL_TABLE(kProjectRefusals, MV_PROJECT_REFUSALS)
#undef MV_PROJECT_REFUSALS

}  // namespace mirevak::projects
