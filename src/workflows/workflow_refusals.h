/*
 * Holds the Chinese messages of the workflow commands as one macro list, each row pairing a
 * constant name with its text, and passes that list to MV_REFUSAL_TABLE under the name
 * kWorkflowRefusals. The rows follow the work: finding scripts, the file saver, the redraw canvas,
 * then supplementary shots from request to stored task. Nothing here decides when a message
 * applies; the limits some texts quote, such as 3 to 15 seconds, are words only, so a changed
 * limit needs its text changed with it. The list macro is undefined again after its single use.
 */
#pragma once
// Why a workflow command refused or failed, in the program's own words (see
// base/refusals.h). A text followed by ": " or "：" and a cause, a name or a
// script's output is listed without them; a text around a name (a model, a
// folder, a rules file) is listed as its two parts.

#include <array>
#include <string_view>

#include "base/refusals.h"

namespace mirevak::workflows {

// Each row calls X with a name and a text, so whoever expands the list chooses what a row becomes.
// Backslashes join the rows into one logical line: a row needs one unless it is last, and headings
// must be block comments, since a // comment would swallow the rows after it. Texts that stand
// around a name read on from each other: kOutputFolderText, the folder, then kOutputMp4Text.
// kAspectRatioInvalidText is also the beginning of kAspectRatioShapeText, so a comparison by
// prefix with the shorter one accepts both.
#define MV_WORKFLOW_REFUSALS(X)                                                  \
  /* Finding and running the workflow scripts. */                                \
  X(kNoResourceDirText, "无法读取资源目录")                                      \
  X(kProjectTypeInRulesText, "中项目类型")                                       \
  X(kProjectTypeNoSkillsText, "缺少 skillPaths")                                 \
  X(kMustBeJsonObjectText, "必须是 JSON 对象")                                   \
  X(kSearchedText, "已查找")                                                     \
  X(kSaverMissingText, "没有找到工作区文件保存器。已检查：")                     \
  X(kDramaCanvasScriptMissingText, "没有找到短剧短片资产画布动作脚本。已检查：") \
  X(kRedrawCanvasScriptMissingText, "未找到转绘画布动作脚本")                    \
  X(kReadTokenFailedText, "读取 Mirevak 登录 token 失败")                        \
  X(kReadSignInFailedText, "读取 Mirevak 登录状态失败")                          \
  X(kNoApiKeyText, "当前登录状态缺少 Mirevak API Key，请重新登录后再试")         \
  X(kNoBackupNameText, "无法生成工作台历史备份文件名")                           \
  /* The workspace file saver. */                                                \
  X(kSaverStartFailedText, "启动工作区文件保存器失败")                           \
  X(kSaverOutputNotUtf8Text, "工作区文件保存器输出不是 UTF-8")                   \
  X(kSaverAbortedText, "工作区文件保存器异常退出")                               \
  X(kSaverBadJsonText, "工作区文件保存器返回了无效 JSON")                        \
  X(kSaverUnknownStatusText, "工作区文件保存器返回未知状态")                     \
  /* The redraw canvas actions. */                                               \
  X(kCanvasInputFailedText, "写入转绘画布动作输入失败")                          \
  X(kCanvasTempFolderFailedText, "创建转绘画布动作临时目录失败")                 \
  X(kCanvasRunFailedText, "执行转绘画布动作脚本失败")                            \
  X(kCanvasOutputNotUtf8Text, "转绘画布动作脚本输出不是 UTF-8")                  \
  X(kCanvasBadJsonText, "转绘画布动作脚本输出不是有效 JSON")                     \
  X(kCanvasAbortedButOkText, "转绘画布动作脚本异常退出但返回 ok=true")           \
  /* Supplementary shots: the request. */                                        \
  X(kAspectRatioShapeText, "项目视频画幅无效，必须类似 9:16 或 16:9")            \
  X(kAspectRatioInvalidText, "项目视频画幅无效")                                 \
  X(kOutputFolderText, "补镜头输出必须位于")                                     \
  X(kOutputMp4Text, "目录并使用 mp4 扩展名")                                     \
  X(kOutputExtensionText, "补镜头输出扩展名无效")                                \
  X(kTraceNameText, "补镜头追溯 JSON 必须与视频同名")                            \
  X(kOutputRelativeText, "补镜头输出路径必须是项目相对路径")                     \
  X(kOutputExistsText, "补镜头输出已存在")                                       \
  X(kReferenceKindText, "不支持的补镜头参考类型")                                \
  X(kReferenceRelativeText, "补镜头参考文件必须是项目相对路径")                  \
  X(kReferenceMissingText, "补镜头参考文件不存在")                               \
  X(kSupplementWorkflowText, "补镜头 workflow 只支持 drama 或 redraw")           \
  X(kPromptEmptyText, "补镜头提示词不能为空")                                    \
  X(kModelEmptyText, "补镜头模型不能为空")                                       \
  X(kDurationText, "补镜头时长必须在 3 到 15 秒之间")                            \
  X(kNoReferenceText, "补镜头至少需要一个参考文件")                              \
  X(kNoVideoReferenceText, "模型不支持视频参考")                                 \
  X(kAudioNeedsImageText, "补镜头任务使用音频参考时至少需要一张图片参考。")      \
  X(kShotCountsText, "补镜头分镜编号与序号数量不一致")                           \
  /* Supplementary shots: the task and its script. */                            \
  X(kSupplementScriptMissingText, "未找到补镜头任务脚本")                        \
  X(kScriptSilentText, "补镜头任务脚本异常退出，且没有返回错误信息")             \
  X(kTaskRegisteredText, "该补镜头任务已经登记，请勿重复提交")                   \
  X(kOutputBusyText, "该补镜头输出已有进行中的任务")                             \
  X(kTaskFolderFailedText, "创建补镜头任务目录失败")                             \
  X(kWriteTaskFailedText, "写入补镜头任务失败")                                  \
  X(kRegisterTaskFailedText, "登记补镜头任务失败")                               \
  X(kTaskWorkflowText, "不支持的补镜头 workflow")                                \
  X(kResumedNextStartText, "程序退出，补镜头任务将在下次启动时继续")             \
  X(kRunScriptFailedText, "执行补镜头任务脚本失败")                              \
  X(kScriptNoStatusText, "补镜头任务脚本没有返回有效状态")                       \
  X(kJobIdInvalidText, "补镜头 jobId 无效")                                      \
  X(kReadTaskFailedText, "读取补镜头任务失败")                                   \
  X(kTaskJsonInvalidText, "补镜头任务状态 JSON 无效")                            \
  X(kWriteTaskStateFailedText, "写入补镜头任务状态失败")                         \
  X(kReadTaskFolderFailedText, "读取补镜头任务目录失败")                         \
  X(kDismissUnfinishedText, "只能关闭已经完成或失败的补镜头任务")
// The list goes in by its bare name: a function-like macro is not expanded without parentheses
// after it, so MV_REFUSAL_TABLE can apply it to an X of its own. The expansion happens here, which
// is why this line must come before the #undef and inside the namespace the resulting names belong
// to.
MV_REFUSAL_TABLE(kWorkflowRefusals, MV_WORKFLOW_REFUSALS)
#undef MV_WORKFLOW_REFUSALS

}  // namespace mirevak::workflows
