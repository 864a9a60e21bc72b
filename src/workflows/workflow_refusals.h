#pragma once
// Why a workflow command refused or failed, in the program's own words (see
// base/refusals.h). A text followed by ": " or "：" and a cause, a name or a
// script's output is listed without them; a text around a name (a model, a
// folder, a rules file) is listed as its two parts.

#include <array>
#include <string_view>

namespace mirevak::workflows {

// Finding and running the workflow scripts.
inline constexpr std::string_view kNoResourceDirText = "无法读取资源目录";
inline constexpr std::string_view kProjectTypeInRulesText = "中项目类型";
inline constexpr std::string_view kProjectTypeNoSkillsText = "缺少 skillPaths";
inline constexpr std::string_view kMustBeJsonObjectText = "必须是 JSON 对象";
inline constexpr std::string_view kSearchedText = "已查找";
inline constexpr std::string_view kSaverMissingText = "没有找到工作区文件保存器。已检查：";
inline constexpr std::string_view kDramaCanvasScriptMissingText = "没有找到短剧短片资产画布动作脚本。已检查：";
inline constexpr std::string_view kRedrawCanvasScriptMissingText = "未找到转绘画布动作脚本";
inline constexpr std::string_view kReadTokenFailedText = "读取 Mirevak 登录 token 失败";
inline constexpr std::string_view kReadSignInFailedText = "读取 Mirevak 登录状态失败";
inline constexpr std::string_view kNoApiKeyText = "当前登录状态缺少 Mirevak API Key，请重新登录后再试";
inline constexpr std::string_view kNoBackupNameText = "无法生成工作台历史备份文件名";

// The workspace file saver.
inline constexpr std::string_view kSaverStartFailedText = "启动工作区文件保存器失败";
inline constexpr std::string_view kSaverOutputNotUtf8Text = "工作区文件保存器输出不是 UTF-8";
inline constexpr std::string_view kSaverAbortedText = "工作区文件保存器异常退出";
inline constexpr std::string_view kSaverBadJsonText = "工作区文件保存器返回了无效 JSON";
inline constexpr std::string_view kSaverUnknownStatusText = "工作区文件保存器返回未知状态";

// The redraw canvas actions.
inline constexpr std::string_view kCanvasInputFailedText = "写入转绘画布动作输入失败";
inline constexpr std::string_view kCanvasTempFolderFailedText = "创建转绘画布动作临时目录失败";
inline constexpr std::string_view kCanvasRunFailedText = "执行转绘画布动作脚本失败";
inline constexpr std::string_view kCanvasOutputNotUtf8Text = "转绘画布动作脚本输出不是 UTF-8";
inline constexpr std::string_view kCanvasBadJsonText = "转绘画布动作脚本输出不是有效 JSON";
inline constexpr std::string_view kCanvasAbortedButOkText = "转绘画布动作脚本异常退出但返回 ok=true";

// Supplementary shots: the request.
inline constexpr std::string_view kAspectRatioShapeText = "项目视频画幅无效，必须类似 9:16 或 16:9";
inline constexpr std::string_view kAspectRatioInvalidText = "项目视频画幅无效";
inline constexpr std::string_view kOutputFolderText = "补镜头输出必须位于";
inline constexpr std::string_view kOutputMp4Text = "目录并使用 mp4 扩展名";
inline constexpr std::string_view kOutputExtensionText = "补镜头输出扩展名无效";
inline constexpr std::string_view kTraceNameText = "补镜头追溯 JSON 必须与视频同名";
inline constexpr std::string_view kOutputRelativeText = "补镜头输出路径必须是项目相对路径";
inline constexpr std::string_view kOutputExistsText = "补镜头输出已存在";
inline constexpr std::string_view kReferenceKindText = "不支持的补镜头参考类型";
inline constexpr std::string_view kReferenceRelativeText = "补镜头参考文件必须是项目相对路径";
inline constexpr std::string_view kReferenceMissingText = "补镜头参考文件不存在";
inline constexpr std::string_view kSupplementWorkflowText = "补镜头 workflow 只支持 drama 或 redraw";
inline constexpr std::string_view kPromptEmptyText = "补镜头提示词不能为空";
inline constexpr std::string_view kModelEmptyText = "补镜头模型不能为空";
inline constexpr std::string_view kDurationText = "补镜头时长必须在 3 到 15 秒之间";
inline constexpr std::string_view kNoReferenceText = "补镜头至少需要一个参考文件";
inline constexpr std::string_view kNoVideoReferenceText = "模型不支持视频参考";
inline constexpr std::string_view kAudioNeedsImageText = "补镜头任务使用音频参考时至少需要一张图片参考。";
inline constexpr std::string_view kShotCountsText = "补镜头分镜编号与序号数量不一致";

// Supplementary shots: the task and its script.
inline constexpr std::string_view kSupplementScriptMissingText = "未找到补镜头任务脚本";
inline constexpr std::string_view kScriptSilentText = "补镜头任务脚本异常退出，且没有返回错误信息";
inline constexpr std::string_view kTaskRegisteredText = "该补镜头任务已经登记，请勿重复提交";
inline constexpr std::string_view kOutputBusyText = "该补镜头输出已有进行中的任务";
inline constexpr std::string_view kTaskFolderFailedText = "创建补镜头任务目录失败";
inline constexpr std::string_view kWriteTaskFailedText = "写入补镜头任务失败";
inline constexpr std::string_view kRegisterTaskFailedText = "登记补镜头任务失败";
inline constexpr std::string_view kTaskWorkflowText = "不支持的补镜头 workflow";
inline constexpr std::string_view kResumedNextStartText = "程序退出，补镜头任务将在下次启动时继续";
inline constexpr std::string_view kRunScriptFailedText = "执行补镜头任务脚本失败";
inline constexpr std::string_view kScriptNoStatusText = "补镜头任务脚本没有返回有效状态";
inline constexpr std::string_view kJobIdInvalidText = "补镜头 jobId 无效";
inline constexpr std::string_view kReadTaskFailedText = "读取补镜头任务失败";
inline constexpr std::string_view kTaskJsonInvalidText = "补镜头任务状态 JSON 无效";
inline constexpr std::string_view kWriteTaskStateFailedText = "写入补镜头任务状态失败";
inline constexpr std::string_view kReadTaskFolderFailedText = "读取补镜头任务目录失败";
inline constexpr std::string_view kDismissUnfinishedText = "只能关闭已经完成或失败的补镜头任务";

inline constexpr std::array kWorkflowRefusals = {
    kNoResourceDirText,
    kProjectTypeInRulesText,
    kProjectTypeNoSkillsText,
    kMustBeJsonObjectText,
    kSearchedText,
    kSaverMissingText,
    kDramaCanvasScriptMissingText,
    kRedrawCanvasScriptMissingText,
    kReadTokenFailedText,
    kReadSignInFailedText,
    kNoApiKeyText,
    kNoBackupNameText,
    kSaverStartFailedText,
    kSaverOutputNotUtf8Text,
    kSaverAbortedText,
    kSaverBadJsonText,
    kSaverUnknownStatusText,
    kCanvasInputFailedText,
    kCanvasTempFolderFailedText,
    kCanvasRunFailedText,
    kCanvasOutputNotUtf8Text,
    kCanvasBadJsonText,
    kCanvasAbortedButOkText,
    kAspectRatioShapeText,
    kAspectRatioInvalidText,
    kOutputFolderText,
    kOutputMp4Text,
    kOutputExtensionText,
    kTraceNameText,
    kOutputRelativeText,
    kOutputExistsText,
    kReferenceKindText,
    kReferenceRelativeText,
    kReferenceMissingText,
    kSupplementWorkflowText,
    kPromptEmptyText,
    kModelEmptyText,
    kDurationText,
    kNoReferenceText,
    kNoVideoReferenceText,
    kAudioNeedsImageText,
    kShotCountsText,
    kSupplementScriptMissingText,
    kScriptSilentText,
    kTaskRegisteredText,
    kOutputBusyText,
    kTaskFolderFailedText,
    kWriteTaskFailedText,
    kRegisterTaskFailedText,
    kTaskWorkflowText,
    kResumedNextStartText,
    kRunScriptFailedText,
    kScriptNoStatusText,
    kJobIdInvalidText,
    kReadTaskFailedText,
    kTaskJsonInvalidText,
    kWriteTaskStateFailedText,
    kReadTaskFolderFailedText,
    kDismissUnfinishedText,
};

}  // namespace mirevak::workflows
