#pragma once
// Why a window recording failed, in the program's own words (see
// base/refusals.h). A text followed by "：" and a cause is listed without
// them.

#include <array>
#include <string_view>

#include "base/refusals.h"

namespace mirevak::recording {

#define MV_RECORDING_REFUSALS(X)                                  \
  /* Capturing the window. */                                     \
  X(kCaptureFailedText, "X11 capture 失败")                       \
  X(kReadFrameFailedText, "读取录屏帧失败")                       \
  X(kReadWindowSizeFailedText, "读取窗口尺寸失败")                \
  X(kWindowSizeInvalidText, "MirevakVorn 窗口尺寸无效")           \
  X(kReadWindowHandleFailedText, "读取 MirevakVorn 窗口句柄失败") \
  /* Encoding and saving the video. */                            \
  X(kEncoderInitFailedText, "初始化视频编码器失败")               \
  X(kEncoderUnavailableText, "录屏编码器不可用")                  \
  X(kWriteFrameFailedText, "写入录屏帧失败")                      \
  X(kSaveFailedText, "保存录屏文件失败")                          \
  X(kSaveOnCloseFailedText, "窗口关闭时保存录屏失败")             \
  X(kPublishFailedText, "发布录屏文件失败")                       \
  /* The recording's thread and folder. */                        \
  X(kThreadAbortedText, "录屏线程异常退出")                       \
  X(kThreadCreateFailedText, "创建录屏线程失败")                  \
  X(kThreadNotStartedText, "录屏线程未能启动")                    \
  X(kThreadNotEndedText, "录屏线程未能及时结束")                  \
  X(kNoSaveFolderText, "无法确定录屏保存目录")                    \
  X(kCreateSaveFolderFailedText, "创建录屏保存目录失败")          \
  X(kOpenSaveFolderFailedText, "打开录屏保存目录失败")
MV_REFUSAL_TABLE(kRecordingRefusals, MV_RECORDING_REFUSALS)
#undef MV_RECORDING_REFUSALS

}  // namespace mirevak::recording
