#pragma once
// Why a window recording failed, in the program's own words (see
// base/refusals.h). A text followed by "：" and a cause is listed without
// them.

#include <array>
#include <string_view>

namespace mirevak::recording {

// Capturing the window.
inline constexpr std::string_view kCaptureFailedText = "X11 capture 失败";
inline constexpr std::string_view kReadFrameFailedText = "读取录屏帧失败";
inline constexpr std::string_view kReadWindowSizeFailedText = "读取窗口尺寸失败";
inline constexpr std::string_view kWindowSizeInvalidText = "MirevakVorn 窗口尺寸无效";
inline constexpr std::string_view kReadWindowHandleFailedText = "读取 MirevakVorn 窗口句柄失败";

// Encoding and saving the video.
inline constexpr std::string_view kEncoderInitFailedText = "初始化视频编码器失败";
inline constexpr std::string_view kEncoderUnavailableText = "录屏编码器不可用";
inline constexpr std::string_view kWriteFrameFailedText = "写入录屏帧失败";
inline constexpr std::string_view kSaveFailedText = "保存录屏文件失败";
inline constexpr std::string_view kSaveOnCloseFailedText = "窗口关闭时保存录屏失败";
inline constexpr std::string_view kPublishFailedText = "发布录屏文件失败";

// The recording's thread and folder.
inline constexpr std::string_view kThreadAbortedText = "录屏线程异常退出";
inline constexpr std::string_view kThreadCreateFailedText = "创建录屏线程失败";
inline constexpr std::string_view kThreadNotStartedText = "录屏线程未能启动";
inline constexpr std::string_view kThreadNotEndedText = "录屏线程未能及时结束";
inline constexpr std::string_view kNoSaveFolderText = "无法确定录屏保存目录";
inline constexpr std::string_view kCreateSaveFolderFailedText = "创建录屏保存目录失败";
inline constexpr std::string_view kOpenSaveFolderFailedText = "打开录屏保存目录失败";

inline constexpr std::array kRecordingRefusals = {
    kCaptureFailedText,      kReadFrameFailedText,        kReadWindowSizeFailedText,
    kWindowSizeInvalidText,  kReadWindowHandleFailedText, kEncoderInitFailedText,
    kEncoderUnavailableText, kWriteFrameFailedText,       kSaveFailedText,
    kSaveOnCloseFailedText,  kPublishFailedText,          kThreadAbortedText,
    kThreadCreateFailedText, kThreadNotStartedText,       kThreadNotEndedText,
    kNoSaveFolderText,       kCreateSaveFolderFailedText, kOpenSaveFolderFailedText,
};

}  // namespace mirevak::recording
