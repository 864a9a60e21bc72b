#pragma once
// Why the project commands refuse what the page asked, in the program's own
// words (see base/refusals.h). A text followed by ": " and a cause or a name
// (kOpenFileFailedText, kGrantFailedText) is listed without them.

#include <array>
#include <string_view>

namespace mirevak::projects {

// Projects.
inline constexpr std::string_view kProjectMissingText = "项目不存在";
inline constexpr std::string_view kProjectPathNotAbsoluteText = "项目路径必须是绝对路径";
inline constexpr std::string_view kProjectPathNotFolderText = "项目路径不是已存在的目录";
inline constexpr std::string_view kProjectAtRootText = "不能把文件系统根目录添加为项目";
inline constexpr std::string_view kNoManagedFolderText = "无法创建唯一的托管项目目录";
inline constexpr std::string_view kRandomFailedText = "生成随机数失败";
inline constexpr std::string_view kGitNotUtf8Text = "Git 输出不是 UTF-8 文本";

// Reading files.
inline constexpr std::string_view kFilePathEmptyText = "文件路径不能为空";
inline constexpr std::string_view kNotAFileText = "路径不是文件";
inline constexpr std::string_view kNotAFolderText = "路径不是目录";
inline constexpr std::string_view kTooLargeToPreviewText = "文件过大，无法预览";
inline constexpr std::string_view kDocumentTooLargeText = "项目文档超过 32 MiB，无法读取";
inline constexpr std::string_view kBinaryFileText = "二进制文件无法预览";
inline constexpr std::string_view kNotUtf8Text = "文件不是 UTF-8 文本";
inline constexpr std::string_view kDocxUnopenableText = "DOCX 文件无法打开";
inline constexpr std::string_view kDocxNoBodyText = "DOCX 文件缺少正文内容";
inline constexpr std::string_view kDocxBodyNotUtf8Text = "DOCX 正文不是 UTF-8 XML";
inline constexpr std::string_view kDocxBodyUnparsableText = "DOCX 正文 XML 解析失败";

// Writing and importing files.
inline constexpr std::string_view kDocxNotSavedText = "DOCX 预览不可直接保存，请用系统应用编辑";
inline constexpr std::string_view kGroupingPlanText = "视频分组方案必须通过受控保存器保存";
inline constexpr std::string_view kFileNameEmptyText = "文件名不能为空";
inline constexpr std::string_view kFileNameHasPathText = "文件名不能包含路径";
inline constexpr std::string_view kBase64InvalidText = "附件内容不是有效的 base64";
inline constexpr std::string_view kImportOnlyFilesText = "只能导入文件";
inline constexpr std::string_view kImportConfigFileText = "不能导入配置目录中的文件";
inline constexpr std::string_view kTargetNotFolderText = "目标路径不是目录";

// Opening files and folders with the system, and admitting media to the page.
inline constexpr std::string_view kOpenProjectFolderFailedText = "打开项目文件夹失败";
inline constexpr std::string_view kOpenFileFailedText = "打开文件失败";
inline constexpr std::string_view kOpenFolderFailedText = "打开文件夹失败";
inline constexpr std::string_view kGrantFailedText = "授权本地媒体文件失败";
inline constexpr std::string_view kNotMediaText = "不是媒体文件";
inline constexpr std::string_view kGrantConfigFileText = "不能授权配置目录中的文件";
inline constexpr std::string_view kGrantOutsideText = "文件不在项目目录或录屏目录内";

inline constexpr std::array kProjectRefusals = {
    kProjectMissingText,
    kProjectPathNotAbsoluteText,
    kProjectPathNotFolderText,
    kProjectAtRootText,
    kNoManagedFolderText,
    kRandomFailedText,
    kGitNotUtf8Text,
    kFilePathEmptyText,
    kNotAFileText,
    kNotAFolderText,
    kTooLargeToPreviewText,
    kDocumentTooLargeText,
    kBinaryFileText,
    kNotUtf8Text,
    kDocxUnopenableText,
    kDocxNoBodyText,
    kDocxBodyNotUtf8Text,
    kDocxBodyUnparsableText,
    kDocxNotSavedText,
    kGroupingPlanText,
    kFileNameEmptyText,
    kFileNameHasPathText,
    kBase64InvalidText,
    kImportOnlyFilesText,
    kImportConfigFileText,
    kTargetNotFolderText,
    kOpenProjectFolderFailedText,
    kOpenFileFailedText,
    kOpenFolderFailedText,
    kGrantFailedText,
    kNotMediaText,
    kGrantConfigFileText,
    kGrantOutsideText,
};

}  // namespace mirevak::projects
